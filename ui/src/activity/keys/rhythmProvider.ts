// What the three rhythm providers share: a change signal carrying no value,
// and the exit handshake's question, which none of them ever refuses.
export type Listener = () => void;

export class RhythmProvider {
  private readonly listeners = new Set<Listener>();

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  onBeforeExit(): Promise<boolean> {
    return Promise.resolve(true);
  }
}

// The core bridge as the providers use it, replaceable in tests.
export interface RhythmBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

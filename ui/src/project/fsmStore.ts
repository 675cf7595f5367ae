import type { FsmDefinition, SystemDefinition } from "../shell/commandTypes";
import type { Backend } from "../shell/gateway";
import { Log } from "../base/logging/logger";

// The page's mirror of the core's five machines. The page never decides a
// state: it sends events and follows the "fsm-state-changed" reports.

export const FSM_IDS = ["app", "project_io", "ui_panel", "editor", "auto_export"] as const;
export type FsmId = (typeof FSM_IDS)[number];

type Listener = (state: string | null) => void;
type AllListener = (id: string, state: string | null) => void;

interface StateChange {
  fsm_id?: string;
  from?: string;
  to?: string;
}

export class FsmStore {
  readonly states = new Map<string, string | null>(FSM_IDS.map((id) => [id, null]));
  readonly definitions = new Map<string, FsmDefinition>();
  systemDefinition: SystemDefinition | null = null;
  private listeners = new Map<string, Set<Listener>>();
  private allListeners = new Set<AllListener>();
  private atomSync: AllListener | null = null;
  private unlisten: (() => void) | null = null;
  private started = false;
  private startPromise: Promise<void> | null = null;
  private live = false;
  private early = new Map<string, string>();

  constructor(readonly backend: Backend) {}

  setAtomSync(callback: AllListener | null): void {
    this.atomSync = callback;
  }

  start(): Promise<void> {
    this.startPromise ??= this.run();
    return this.startPromise;
  }

  private async run(): Promise<void> {
    this.unlisten = await this.backend.listen("fsm-state-changed", (payload) => {
      const change = (payload ?? {}) as StateChange;
      if (typeof change.fsm_id !== "string" || typeof change.to !== "string" || change.to === "") return;
      Log.tmp("FSM", `State changed: ${change.fsm_id} (${change.from ?? "?"} -> ${change.to})`);
      if (this.live) {
        this.set(change.fsm_id, change.to, true);
      } else {
        // Map keeps the order of first insertion, which is the replay order.
        this.early.set(change.fsm_id, change.to);
      }
    });
    try {
      const system = await this.backend.getSystemDefinition();
      if (system) {
        this.systemDefinition = system;
        for (const entry of system.fsms ?? []) this.definitions.set(entry.definition.id, entry.definition);
      }
    } catch {
      // A machine without a definition still mirrors its state.
    }
    await Promise.all(
      FSM_IDS.filter((id) => !this.definitions.has(id)).map(async (id) => {
        try {
          const definition = await this.backend.getFsmDefinition(id);
          if (definition) this.definitions.set(id, definition);
        } catch {
          // Left without a definition.
        }
      }),
    );
    await Promise.all(
      FSM_IDS.map(async (id) => {
        let state: string | null = null;
        try {
          state = await this.backend.getFsmState(id);
        } catch {
          state = null;
        }
        if (!this.early.has(id)) this.set(id, state, false);
      }),
    );
    this.live = true;
    for (const [id, state] of this.early) this.set(id, state, true);
    this.early.clear();
    this.started = true;
  }

  isStarted(): boolean {
    return this.started;
  }

  private set(id: string, state: string | null, forced: boolean): void {
    if (!forced && this.states.get(id) === state) return;
    this.states.set(id, state);
    this.atomSync?.(id, state);
    for (const listener of [...(this.listeners.get(id) ?? [])]) listener(state);
    for (const listener of [...this.allListeners]) listener(id, state);
  }

  getState(id: string): string | null {
    return this.states.get(id) ?? null;
  }

  getDefinition(id: string): FsmDefinition | null {
    return this.definitions.get(id) ?? null;
  }

  getSystemDefinition(): SystemDefinition | null {
    return this.systemDefinition;
  }

  subscribe(id: string, callback: Listener): () => void {
    let set = this.listeners.get(id);
    if (set === undefined) this.listeners.set(id, (set = new Set()));
    set.add(callback);
    callback(this.getState(id));
    return () => void set.delete(callback);
  }

  subscribeAll(callback: AllListener): () => void {
    this.allListeners.add(callback);
    return () => void this.allListeners.delete(callback);
  }

  sendEvent(id: string, event: string): Promise<void> {
    return this.backend.sendFsmEvent(id, event);
  }

  // Outside the program nothing reports states: the page sets them itself.
  applyLocalState(id: string, state: string): void {
    this.set(id, state, false);
  }

  dispose(): void {
    this.unlisten?.();
    this.unlisten = null;
    this.listeners.clear();
    this.allListeners.clear();
    this.atomSync = null;
    this.started = false;
    this.startPromise = null;
    this.live = false;
    this.early.clear();
  }
}

let current: FsmStore | null = null;

export function createFsmStore(backend: Backend): FsmStore {
  current?.dispose();
  current = new FsmStore(backend);
  return current;
}

export function getFsmStore(): FsmStore {
  if (current === null) throw new Error("FsmStore has not been created. Call createFsmStore() first.");
  return current;
}

export function peekFsmStore(): FsmStore | null {
  return current;
}

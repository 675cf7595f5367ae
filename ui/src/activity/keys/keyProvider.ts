import { RhythmProvider, type RhythmBridge } from "./rhythmProvider";

// How long presses wait in the page before they travel to the core together.
// Short enough that the live status still follows the typing; long enough
// that a writer's burst costs one bridge call instead of one per key.
export const KEY_BATCH_MS = 500;
// A batch this full leaves at once (a key held by a test robot, a paste of
// key events), far below the core's limit for one call.
export const KEY_BATCH_MAX = 1000;

// The page's clock and timer, replaceable in tests.
export interface KeyClock {
  now(): number;
  later(run: () => void, ms: number): unknown;
  cancel(handle: unknown): void;
}

const pageClock: KeyClock = {
  now: () => performance.now(),
  later: (run, ms) => setTimeout(run, ms),
  cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

interface Batch {
  projectId: string;
  source: string;
  times: number[];
  sent: Promise<void>;
  settle: () => void;
}

// Reports key presses to the core's rhythm engine. It counts nothing itself:
// every figure about typing comes back from the core. Presses are kept
// briefly and sent together, each with its own time, so the engine still
// sees the rhythm; whatever waits is sent when the editor is left, the page
// hidden or the application closed, so no press is lost to the batching.
export class KeyProvider extends RhythmProvider {
  private batch: Batch | null = null;
  private timer: unknown = null;
  private sending: Promise<void> = Promise.resolve();

  constructor(
    private readonly bridge: () => RhythmBridge,
    private readonly clock: KeyClock = pageClock,
  ) {
    super();
  }

  // Only the press travels, never which key: the core needs the rhythm, and
  // the writer's keystrokes stay on their machine's page. Resolves once the
  // batch holding these presses has been answered, accepted or not.
  incrementKeys(projectId: string, count = 1, source = "unknown"): Promise<void> {
    if (this.batch && (this.batch.projectId !== projectId || this.batch.source !== source)) void this.flush();
    this.batch ??= openBatch(projectId, source);
    const batch = this.batch;
    const at = this.clock.now();
    for (let i = 0; i < count; i++) batch.times.push(at);
    if (batch.times.length >= KEY_BATCH_MAX) void this.flush();
    else if (this.timer === null) this.timer = this.clock.later(() => void this.flush(), KEY_BATCH_MS);
    return batch.sent;
  }

  // Sends the waiting presses now. Batches leave one after another, so the
  // core always receives the presses in the order they were made; each
  // press's age is taken when its batch actually leaves.
  flush(): Promise<void> {
    if (this.timer !== null) this.clock.cancel(this.timer);
    this.timer = null;
    const batch = this.batch;
    this.batch = null;
    if (batch === null) return this.sending;
    this.sending = this.sending.then(async () => {
      if (batch.times.length > 0) {
        const now = this.clock.now();
        const agesMs = batch.times.map((time) => Math.max(0, Math.round(now - time)));
        // The console follows the presses by their number and the project
        // they count for, never by which keys they were.
        console.debug(`[KeyProvider] incrementKeys: ${batch.projectId}, count: ${agesMs.length}, from: ${batch.source}`);
        try {
          await this.bridge().invoke("wr_push_keys", { projectId: batch.projectId, agesMs, debugTempId: batch.source });
          console.debug("[KeyProvider] wr_push_keys succeeded");
        } catch (error) {
          // How many presses went uncounted, never which keys they were.
          console.error(`[KeyProvider] Key presses not counted (a batch of ${batch.times.length}, wr_push_keys):`, error);
        }
      }
      batch.settle();
    });
    return this.sending;
  }

  // The application may close once the waiting presses have reached the core.
  override async onBeforeExit(): Promise<boolean> {
    await this.flush();
    return true;
  }

  // Sends the waiting presses whenever the window loses the writer's
  // attention: switching away, hiding the page, or unloading it.
  watchPage(target: Window): () => void {
    const send = () => void this.flush();
    const hidden = () => {
      if (target.document.visibilityState === "hidden") send();
    };
    target.addEventListener("blur", send);
    target.addEventListener("pagehide", send);
    target.document.addEventListener("visibilitychange", hidden);
    return () => {
      target.removeEventListener("blur", send);
      target.removeEventListener("pagehide", send);
      target.document.removeEventListener("visibilitychange", hidden);
    };
  }
}

function openBatch(projectId: string, source: string): Batch {
  let settle = () => undefined as void;
  const sent = new Promise<void>((resolve) => (settle = resolve));
  return { projectId, source, times: [], sent, settle };
}

import { invoke } from "../../shell";
import { Log } from "../../base/logging/logger";

// How long a chapter must stay open before it is written down as the
// project's last: a writer browsing through chapters costs one write, not
// one per chapter passed.
export const RECENT_NODE_DELAY_MS = 1000;

export interface RecentNodeClock {
  later(run: () => void, ms: number): unknown;
  cancel(handle: unknown): void;
}

const pageClock: RecentNodeClock = {
  later: (run, ms) => setTimeout(run, ms),
  cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export type RecentNodeWrite = (path: string, nodeId: string) => Promise<unknown>;

interface Pending {
  path: string;
  nodeId: string;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Remembers which chapter each project had open, so that the next start
// opens it again. The record waits a moment, but never past the moment the
// page may go: leaving the project, hiding the window or closing the
// application writes whatever waits at once.
export class RecentNodeRecorder {
  private pending: Pending | null = null;
  private timer: unknown = null;

  constructor(
    private readonly write: RecentNodeWrite,
    private readonly clock: RecentNodeClock = pageClock,
  ) {}

  // The chapter now open in the project at `path`.
  note(path: string, nodeId: string): void {
    if (this.pending !== null && this.pending.path !== path) void this.flush();
    this.pending = { path, nodeId };
    if (this.timer !== null) this.clock.cancel(this.timer);
    this.timer = this.clock.later(() => void this.flush(), RECENT_NODE_DELAY_MS);
  }

  // Writes the waiting record now; resolves once the core has answered.
  async flush(): Promise<void> {
    if (this.timer !== null) this.clock.cancel(this.timer);
    this.timer = null;
    const record = this.pending;
    this.pending = null;
    if (record === null) return;
    try {
      await this.write(record.path, record.nodeId);
    } catch (error) {
      Log.error("AppInfo", `Failed to update recent node: ${message(error)}`);
    }
  }

  // Writes the waiting record when the page is hidden or unloaded.
  watchPage(target: Window): () => void {
    const send = () => void this.flush();
    const hidden = () => {
      if (target.document.visibilityState === "hidden") send();
    };
    target.addEventListener("pagehide", send);
    target.document.addEventListener("visibilitychange", hidden);
    return () => {
      target.removeEventListener("pagehide", send);
      target.document.removeEventListener("visibilitychange", hidden);
    };
  }
}

// The page's one recorder, flushed by the application's exit and save requests.
export const recentNodes = new RecentNodeRecorder((path, nodeId) => invoke("update_recent_node", { path, nodeId }));

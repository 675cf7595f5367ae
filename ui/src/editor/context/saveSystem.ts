import { Log } from "../../base/logging/logger";
import { enqueue, executeProtocol } from "../../project/save";
import type { NodeSession } from "./nodeSession";

// The page's one road from the editor to the disk. The session of the open
// text node is set by its provider while it is mounted.
let activeSession: NodeSession | null = null;

export function setActiveSession(session: NodeSession | null, previous?: NodeSession): void {
  if (session === null && previous !== undefined && activeSession !== previous) return;
  activeSession = session;
}

export const getActiveSession = (): NodeSession | null => activeSession;

export interface SaveSystemDeps {
  projectPath: () => string | null;
  projectLoading: () => boolean;
  session?: () => NodeSession | null;
  enqueue?: typeof enqueue;
  executeProtocol?: typeof executeProtocol;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createSaveActiveNode(deps: SaveSystemDeps) {
  const session = deps.session ?? getActiveSession;
  const queue = deps.enqueue ?? enqueue;
  const protocol = deps.executeProtocol ?? executeProtocol;
  // Resolves false when there was nothing to save (no project, no text open).
  return async function saveActiveNode(): Promise<boolean> {
    Log.tmp("SaveSystem", `[SaveSystem] saveActiveNode called. Active node ID: ${session()?.nodeId ?? "None"}`);
    const path = deps.projectPath();
    if (path === null) return false;
    if (deps.projectLoading()) {
      Log.debug("[SaveSystem] Skipping auto-save because project is loading");
      return false;
    }
    if (session() === null) {
      Log.info(null, "[SaveSystem] saveActiveNode skipped: no EditorContext");
      return false;
    }
    return queue(path, async () => {
      try {
        await protocol("SAVE");
        const current = session();
        if (current === null) {
          Log.info(null, "[SaveSystem] saveActiveNode skipped: EditorContext gone");
          return false;
        }
        const updated = await current.save();
        Log.info(null, `[SaveSystem] saveActiveNode done. wasUpdated=${updated}`);
        return true;
      } catch (error) {
        Log.error("SaveProjectFailed", `[SaveSystem] Failed to save active node: ${message(error)}`);
        throw error;
      }
    });
  };
}

export const RETRY_MS = 2000;

export interface AutoSaveHooks {
  // A save failed; `first` for the first of a run of failures.
  failed(error: unknown, first: boolean): void;
  // A save succeeded after one or more had failed.
  recovered(): void;
}

// The saves the page makes on its own: one at a time, a request made while
// one runs saving once more after it, and a failed save tried again until one
// succeeds, the writer's text staying in the editor all along.
// A save that resolves false found nothing to save: the text whose save
// failed has gone with its project (to a recovery copy), so that is neither
// told as saved nor tried again.
export function createAutoSave(save: () => Promise<boolean | void>, hooks: AutoSaveHooks, retryMs = RETRY_MS) {
  let running: Promise<void> | null = null;
  let again = false;
  let failing = false;
  let retry: ReturnType<typeof setTimeout> | null = null;

  const run = (): Promise<void> => {
    if (retry !== null) clearTimeout(retry);
    retry = null;
    again = false;
    const current = save().then(
      (done) => {
        if (done === false) return;
        if (failing) hooks.recovered();
        failing = false;
      },
      (error: unknown) => {
        hooks.failed(error, !failing);
        failing = true;
        retry = setTimeout(() => void request(), retryMs);
      },
    ).finally(() => {
      running = null;
      if (again) void request();
    });
    running = current;
    return current;
  };

  function request(): Promise<void> {
    if (running !== null) {
      again = true;
      return running;
    }
    return run();
  }

  return {
    request,
    failing: () => failing,
    stop() {
      if (retry !== null) clearTimeout(retry);
      retry = null;
      again = false;
    },
  };
}

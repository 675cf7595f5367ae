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
  return async function saveActiveNode(): Promise<void> {
    Log.tmp("SaveSystem", `[SaveSystem] saveActiveNode called. Active node ID: ${session()?.nodeId ?? "None"}`);
    const path = deps.projectPath();
    if (path === null) return;
    if (deps.projectLoading()) {
      Log.debug("[SaveSystem] Skipping auto-save because project is loading");
      return;
    }
    if (session() === null) {
      Log.info(null, "[SaveSystem] saveActiveNode skipped: no EditorContext");
      return;
    }
    await queue(path, async () => {
      try {
        await protocol("SAVE");
        const current = session();
        if (current === null) {
          Log.info(null, "[SaveSystem] saveActiveNode skipped: EditorContext gone");
          return;
        }
        const updated = await current.save();
        Log.info(null, `[SaveSystem] saveActiveNode done. wasUpdated=${updated}`);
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
export function createAutoSave(save: () => Promise<void>, hooks: AutoSaveHooks, retryMs = RETRY_MS) {
  let running: Promise<void> | null = null;
  let again = false;
  let failing = false;
  let retry: ReturnType<typeof setTimeout> | null = null;

  const run = (): Promise<void> => {
    if (retry !== null) clearTimeout(retry);
    retry = null;
    again = false;
    const current = save().then(
      () => {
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

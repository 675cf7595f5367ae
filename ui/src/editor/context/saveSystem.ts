import { Log } from "../../app/logging/logger";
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

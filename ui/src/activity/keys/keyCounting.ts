import { currentProjectIdAtom } from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { keyProvider } from "../providers";
import { ActivityTracker } from "./activityTracker";

// The editor's key counting. The project is the one open when this editor
// was made for its node, so keys always go to the book being edited; the
// press is handed to the provider's batch and not waited for.
export function keyCounting(projectId: string | null = projectStore.get(currentProjectIdAtom)) {
  return ActivityTracker.configure({
    onKeystroke: () => {
      if (projectId === null) {
        console.warn("[TiptapEditor] Skipping incrementKeys because currentProjectId is null");
        return;
      }
      void keyProvider.incrementKeys(projectId, 1, "TiptapEditor");
    },
    onLeave: () => void keyProvider.flush(),
  });
}

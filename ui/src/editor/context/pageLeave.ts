import type { EditorDocument } from "./editorStore";
import { documentText } from "./handedDocument";

export interface PageLeaveDeps {
  // Takes the editor's latest text into the node's buffer, in this call.
  handOver(): void;
  // The buffer's text when the file does not hold it yet.
  pending(): { path: string; content: EditorDocument } | null;
  // Whether anything typed is not on disk yet (a save under way included).
  unsaved(): boolean;
  // A save the page need not outlive.
  save(): void;
  // A save sent so that it reaches the program after the page is gone.
  sendDetached(path: string, content: string): void;
}

// The page going away (a closed tab, a reload, another address) hands what
// it holds over to the program, and first asks while something is unsaved.
export function installPageLeave(target: Window, deps: PageLeaveDeps): () => void {
  const onBeforeUnload = (event: BeforeUnloadEvent) => {
    deps.handOver();
    if (!deps.unsaved()) return;
    event.preventDefault();
    // Older browsers ask only when a text is set.
    event.returnValue = "";
  };
  const onPageHide = () => {
    deps.handOver();
    const pending = deps.pending();
    if (pending !== null) deps.sendDetached(pending.path, documentText(pending.content));
  };
  const onVisibility = () => {
    if (target.document.visibilityState !== "hidden") return;
    deps.handOver();
    if (deps.pending() !== null) deps.save();
  };
  target.addEventListener("beforeunload", onBeforeUnload);
  target.addEventListener("pagehide", onPageHide);
  target.document.addEventListener("visibilitychange", onVisibility);
  return () => {
    target.removeEventListener("beforeunload", onBeforeUnload);
    target.removeEventListener("pagehide", onPageHide);
    target.document.removeEventListener("visibilitychange", onVisibility);
  };
}

import type { Editor } from "@tiptap/core";

type Views = Record<string, unknown> | undefined;

const sameNames = (a: Views, b: Views) => {
  const left = Object.keys(a ?? {}).sort();
  const right = Object.keys(b ?? {}).sort();
  return left.length > 0 && left.length === right.length && left.every((name, i) => name === right[i]);
};

// The editor's view is made with the extensions' node and mark views
// already; when the editor content mounts it hands them over again as new
// functions, which makes the view throw away and rebuild the whole
// chapter's DOM (and lay it out once more to keep its scroll place). The
// hand-over is kept for when it brings something the view lacks: the first
// mount after an unmount, which took the views away.
export function keepNodeViews(editor: Editor): void {
  const handOver = editor.createNodeViews.bind(editor);
  editor.createNodeViews = () => {
    if (editor.isDestroyed) return;
    const { nodeViews, markViews } = editor.view.props;
    const manager = editor.extensionManager;
    const held = (shown: Views, wanted: Views) => sameNames(shown, wanted) || (Object.keys(shown ?? {}).length === 0 && Object.keys(wanted ?? {}).length === 0);
    if (held(nodeViews as Views, manager.nodeViews) && held(markViews as Views, manager.markViews)) return;
    handOver();
  };
}

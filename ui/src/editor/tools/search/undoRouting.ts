// Which history step a key asks for: Ctrl+Z (Cmd on macOS) undoes,
// Ctrl+Shift+Z and Ctrl+Y redo.
export function historyKey(event: { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }): "undo" | "redo" | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y" && !event.shiftKey) return "redo";
  return null;
}

// The history keys undo in what has the focus: the editor takes them from
// anywhere in its own pane except a text field outside the search bar, which
// keeps its own undo (the node title undoes the title, not the text), and
// when nothing holds the focus. Elsewhere (the binder, a panel, a dialog) they
// are left to what has the focus.
export function routesToEditor(target: EventTarget | null, bar: Element | null, pane: Element | null): boolean {
  if (!(target instanceof Element)) return true;
  if (target === target.ownerDocument.body || target === target.ownerDocument.documentElement) return true;
  if (pane === null || !pane.contains(target)) return false;
  const field = target.closest("input, textarea, [contenteditable='true']");
  if (field === null) return true;
  if (bar !== null && bar.contains(field)) return true;
  return field.closest(".ProseMirror") !== null;
}

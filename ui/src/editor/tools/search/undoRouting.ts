// Which history step a key asks for: Ctrl+Z (Cmd on macOS) undoes,
// Ctrl+Shift+Z and Ctrl+Y redo.
export function historyKey(event: { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }): "undo" | "redo" | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y" && !event.shiftKey) return "redo";
  return null;
}

// The editor takes the history keys everywhere except in a text field
// outside the search bar, which keeps its own undo (the node title undoes
// the title, not the text).
export function routesToEditor(target: EventTarget | null, bar: Element | null): boolean {
  if (!(target instanceof Element)) return true;
  const field = target.closest("input, textarea, [contenteditable='true']");
  if (field === null) return true;
  if (bar !== null && bar.contains(field)) return true;
  return field.closest(".ProseMirror") !== null;
}

// How long after an opening the editor takes the focus back from whatever the
// opening handed it to (a closing list or panel gives it to the row it came
// from).
export const OPENING_FOCUS_DELAY_MS = 20;

// An opening puts the writer's keys in the text, except when the focus is in a
// field of the writer's own or in a dialog: those keep their keys.
export function opensWithFocus(active: Element | null, text: Element): boolean {
  if (active === null || text.contains(active)) return true;
  if (active.closest("[role='dialog'], [aria-modal='true']") !== null) return false;
  return active.closest("input, textarea, select, [contenteditable='true']") === null;
}

import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { selectionKind, whenHolds, type PlacedItem } from "../actions/catalog";

// The bubble items the current selection allows.
export function bubbleItemsFor(editor: Editor | null, items: PlacedItem[]): PlacedItem[] {
  if (editor === null) return [];
  const selection = selectionKind(editor);
  return items.filter((placed) => whenHolds(placed.item.when, selection));
}

// A caret, or a range holding only atoms, gives the bubble nothing to act on.
export function selectionHasContent(editor: Editor): boolean {
  const { selection, doc } = editor.state;
  if (selection instanceof NodeSelection) return true;
  if (selection.empty) return false;
  return doc.textBetween(selection.from, selection.to, "\n", "") !== "";
}

export function bubbleEligible(editor: Editor | null, items: PlacedItem[]): boolean {
  return editor !== null && editor.isEditable && bubbleItemsFor(editor, items).length > 0 && selectionHasContent(editor);
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

const GAP = 8;
const PADDING = 8;
const EDGE = 4;

// Where the bubble goes: above the reference, below it when there is no room
// above, kept inside the scroll container; null hides it (the reference left the container, or the
// bubble would touch its edge).
export function placeBubble(reference: Rect, bubble: { width: number; height: number }, container: Rect): { left: number; top: number } | null {
  if (reference.width === 0 && reference.height === 0) return null;
  if (reference.bottom < container.top || reference.top > container.bottom) return null;
  let top = reference.top - GAP - bubble.height;
  // Pinned to the container's top it would hide the selected words: below
  // them it shows them.
  if (top < container.top + PADDING) top = reference.bottom + GAP;
  top = Math.max(container.top + PADDING, Math.min(top, container.bottom - PADDING - bubble.height));
  if (top < container.top + EDGE || top + bubble.height > container.bottom - EDGE) return null;
  const centre = (reference.left + reference.right) / 2;
  const left = Math.max(container.left + PADDING, Math.min(centre - bubble.width / 2, container.right - PADDING - bubble.width));
  return { left, top };
}

import { atom } from "jotai";
import { labelled, valueAtom } from "../../base/state/stores";

export const isZenModeAtom = valueAtom("isZenModeAtom", false);
// The band keeps the caret's line in one place from the first key; nothing
// in the page switches it off.
export const isTypewriterModeAtom = valueAtom("isTypewriterModeAtom", true);
export const isResizingAtom = valueAtom("isResizingAtom", false);

// Switching zen mode on also turns typewriter mode on; switching it off
// leaves typewriter mode as it is.
export const zenModeToggleAtom = labelled(
  "zenModeToggleAtom",
  atom(null, (get, set, next: boolean | ((old: boolean) => boolean)) => {
    const value = typeof next === "function" ? next(get(isZenModeAtom)) : next;
    set(isZenModeAtom, value);
    if (value) set(isTypewriterModeAtom, true);
  }),
);

export const TRASH_BIND_ID = "trush";

// A node is read-only while its asset is in the trash or the trash bind is shown.
export function isReadOnlyNode(assetTrashed: boolean, activeBindId: string | null | undefined): boolean {
  return assetTrashed || activeBindId === TRASH_BIND_ID;
}

// The title as stored after the writer leaves the field: one line, single
// blanks, no blanks at the ends; null when nothing changed.
export function committedTitle(typed: string, stored: string): string | null {
  const next = typed.replace(/\s+/g, " ").trim();
  return next === stored.trim() ? null : next;
}

import type { Atom, createStore } from "jotai";
import { useLayoutEffect, useRef, type RefObject } from "react";

// A change signal: call `changed` on every change, get back the way to stop.
export type Changes = (changed: () => void) => () => void;

// For a small view whose value moves while the writer types (a count, the
// save state): `paint` writes the value straight into the element each time
// `changes` signals, without a React render. Every React commit anywhere on
// the page saves and restores the selection of the focused editor, walking
// the whole of its DOM, so a commit per key costs a long chapter dearly.
// `paint` owns what it writes: the element's JSX must leave those attributes
// and children alone, or React and the painting would take turns. It runs
// again after every render too, so a render for another reason (the
// language) is painted with the texts of that render.
export function usePainted<E extends Element>(changes: Changes, paint: (element: E) => void): RefObject<E | null> {
  const ref = useRef<E | null>(null);
  const latest = useRef(paint);
  latest.current = paint;
  useLayoutEffect(() => {
    if (ref.current !== null) latest.current(ref.current);
  });
  useLayoutEffect(
    () =>
      changes(() => {
        if (ref.current !== null) latest.current(ref.current);
      }),
    [changes],
  );
  return ref;
}

// Writes only what differs: writing an attribute or a text again, even the
// same one, restyles the element.
export function paintAttribute(element: Element, name: string, value: string): void {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

export function paintText(element: Element, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

type Store = ReturnType<typeof createStore>;

// The changes of any of `atoms` in `store`.
export function atomChanges(store: Store, ...atoms: Atom<unknown>[]): Changes {
  return (changed) => {
    const stops = atoms.map((atom) => store.sub(atom, changed));
    return () => stops.forEach((stop) => stop());
  };
}

import { atom, createStore, type WritableAtom } from "jotai";

// The page's atom stores: the panel atoms live in the app store, everything
// else (project, node, settings-fed and context atoms) in the project store,
// which ProjectProvider makes the default store of the whole page.
export const appStore = createStore();
export const projectStore = createStore();

// Every atom carries a label for the developer tools.
export function labelled<T extends { debugLabel?: string }>(label: string, value: T): T {
  value.debugLabel = label;
  return value;
}

export function valueAtom<T>(label: string, initial: T): WritableAtom<T, [T | ((old: T) => T)], void> {
  return labelled(label, atom(initial));
}

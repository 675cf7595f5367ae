import type { Editor } from "@tiptap/core";
import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { hubFor, type DerivedSlot } from "./derivedHub";

const nothing = () => () => undefined;

// A value read from the editor after its changes, at most once a frame and
// after the frame that shows them (see DerivedHub); an equal value keeps the
// old one, so the control does not draw again.
export function useEditorDerived<T>(editor: Editor | null, read: (editor: Editor | null) => T): T {
  const latest = useRef(read);
  latest.current = read;
  const slot = useMemo<DerivedSlot<T> | null>(() => (editor === null ? null : hubFor(editor).slot(() => latest.current(editor))), [editor]);
  const idle = useMemo(() => (editor === null ? read(null) : null), [editor]) as T;
  const value = useSyncExternalStore(slot?.subscribe ?? nothing, slot?.get ?? (() => idle));
  // What the reading depends on besides the editor (the catalogue, the
  // item) may have changed with this drawing.
  useEffect(() => slot?.refresh());
  return value;
}

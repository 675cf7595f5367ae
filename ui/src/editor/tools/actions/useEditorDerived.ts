import type { Editor } from "@tiptap/core";
import { useEffect, useRef, useState } from "react";

const same = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

// A value read from the editor again after every transaction; an equal
// value keeps the old one, so the control does not draw again.
export function useEditorDerived<T>(editor: Editor | null, read: (editor: Editor | null) => T): T {
  const latest = useRef(read);
  latest.current = read;
  const [value, setValue] = useState(() => read(editor));
  useEffect(() => {
    const update = () => setValue((old) => {
      const next = latest.current(editor);
      return same(old, next) ? old : next;
    });
    update();
    if (editor === null) return;
    editor.on("transaction", update);
    editor.on("focus", update);
    editor.on("blur", update);
    return () => {
      editor.off("transaction", update);
      editor.off("focus", update);
      editor.off("blur", update);
    };
  }, [editor]);
  return value;
}

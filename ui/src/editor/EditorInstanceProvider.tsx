import type { Editor } from "@tiptap/core";
import { createContext, useContext, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from "react";

interface InstanceContext {
  ref: MutableRefObject<Editor | null>;
  instance: Editor | null;
  set: (editor: Editor | null) => void;
}

const Context = createContext<InstanceContext | null>(null);

// Publishes the open editor to the pane's dialogs, the toolbar and the
// search bar.
export function EditorInstanceProvider({ children }: { children: ReactNode }) {
  const ref = useRef<Editor | null>(null);
  const [instance, setInstance] = useState<Editor | null>(null);
  const value = useMemo<InstanceContext>(
    () => ({
      ref,
      instance,
      set: (editor) => {
        ref.current = editor;
        setInstance(editor);
      },
    }),
    [instance],
  );
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

function useInstanceContext(): InstanceContext {
  const value = useContext(Context);
  if (value === null) throw new Error("useEditorRef must be used within <EditorInstanceProvider>");
  return value;
}

export const useEditorRef = () => useInstanceContext().ref;
export const useEditorInstance = () => useInstanceContext().instance;
export const useSetEditorInstance = () => useInstanceContext().set;

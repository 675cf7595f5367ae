import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { createContext, useContext, useState, type MutableRefObject } from "react";
import { useTranslation } from "react-i18next";
import { InputDialog } from "../../base/kit/InputDialog";
import { Log } from "../../base/logging/logger";
import { insertWarichu, removeWarichu, warichuAtSelection } from "../commands/warichu";
import { KIND_NAMES } from "../kinds";
import { WarichuDialog } from "./WarichuDialog";

export type DialogName = "ruby" | "warichu" | "gaiji" | "kaeriten" | "image" | "video";

// How the toolbar and the selection bubble open the pane's dialogs.
export const EditorDialogsContext = createContext<(name: DialogName) => void>(() => undefined);
export const useOpenEditorDialog = () => useContext(EditorDialogsContext);

interface State {
  open: DialogName | null;
  value: string;
  brackets: string;
  editing: boolean;
}

const closed: State = { open: null, value: "", brackets: "（）", editing: false };

function selectedAtomValue(editor: Editor, type: string): string {
  const { selection } = editor.state;
  return selection instanceof NodeSelection && selection.node.type.name === type ? String(selection.node.attrs.value ?? "") : "";
}

// The pane's insertion dialogs. `open` is what the toolbar and the
// selection bubble call; `onPickAsset` is where the asset picker hooks in.
export function useEditorDialogs(editorRef: MutableRefObject<Editor | null>, onPickAsset?: (type: "image" | "video") => void) {
  const { t } = useTranslation();
  const [state, setState] = useState<State>(closed);

  const open = (name: DialogName) => {
    const editor = editorRef.current;
    if (editor === null) return;
    if (name === "image" || name === "video") return onPickAsset?.(name);
    if (name === "ruby") {
      Log.tmp("EditorRuby", `open.before from=${editor.state.selection.from} to=${editor.state.selection.to}`);
      const attrs = editor.getAttributes(KIND_NAMES.ruby);
      Log.tmp("EditorRuby", `open.readAttributes hasReading=${typeof attrs.ruby === "string"}`);
      const value = typeof attrs.ruby === "string" ? attrs.ruby : "";
      Log.tmp("EditorRuby", `open.initialValue length=${value.length}`);
      return setState({ ...closed, open: "ruby", value });
    }
    if (name === "warichu") {
      const found = warichuAtSelection(editor);
      return setState({ open: "warichu", value: found.text, brackets: found.brackets, editing: found.editing });
    }
    setState({ ...closed, open: name, value: selectedAtomValue(editor, name) });
  };

  // Every action goes back to the editor first, then closes the dialog.
  const act = (f: (editor: Editor) => void) => () => {
    const editor = editorRef.current;
    if (editor !== null) {
      // The field goes with the dialog; the focus moves to the text before
      // that, not a frame later, so a key typed at once is not lost.
      editor.view.focus();
      editor.commands.focus();
      f(editor);
    }
    setState(closed);
  };
  const cancel = act(() => undefined);

  const dialogs = (
    <>
      <InputDialog
        isOpen={state.open === "ruby"}
        title={t("editor.insert_ruby")}
        placeholder={t("editor.ruby_placeholder")}
        defaultValue={state.value}
        onConfirm={(reading) =>
          act((editor) => (reading === "" ? editor.commands.unsetRuby() : editor.commands.setRuby({ ruby: reading })))()
        }
        onClear={act((editor) => editor.commands.unsetRuby())}
        clearText={t("common.remove")}
        onCancel={cancel}
      />
      {(["gaiji", "kaeriten"] as const).map((name) => (
        <InputDialog
          key={name}
          isOpen={state.open === name}
          title={t(`editor.insert_${name}`)}
          placeholder={t(`editor.${name}_placeholder`)}
          defaultValue={state.value}
          onConfirm={(value) =>
            act((editor) => {
              if (value === "") return;
              if (name === "gaiji") editor.commands.setGaiji({ value });
              else editor.commands.setKaeriten({ value });
            })()
          }
          onCancel={cancel}
        />
      ))}
      <WarichuDialog
        isOpen={state.open === "warichu"}
        initialText={state.value}
        initialBrackets={state.brackets}
        editing={state.editing}
        onConfirm={(text, brackets) => act((editor) => void insertWarichu(editor, text, brackets))()}
        onRemove={act((editor) => void removeWarichu(editor))}
        onCancel={cancel}
      />
    </>
  );
  return { open, dialogs };
}

import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { KIND_NAMES } from "../kinds";
import { DEFAULT_BRACKETS } from "../nodes/Warichu";

export interface WarichuValue {
  text: string;
  brackets: string;
  editing: boolean;
}

// What the warichu dialog opens with: the selected warichu, else the
// selected text, else nothing.
export function warichuAtSelection(editor: Editor): WarichuValue {
  const { selection, doc } = editor.state;
  if (selection instanceof NodeSelection && selection.node.type.name === KIND_NAMES.warichu) {
    return { text: String(selection.node.attrs.text ?? ""), brackets: String(selection.node.attrs.brackets ?? DEFAULT_BRACKETS), editing: true };
  }
  return { text: doc.textBetween(selection.from, selection.to, ""), brackets: DEFAULT_BRACKETS, editing: false };
}

// Puts one warichu in place of the selection (a selected warichu included).
export function insertWarichu(editor: Editor, text: string, brackets: string): boolean {
  const { from, to } = editor.state.selection;
  return editor
    .chain()
    .focus()
    .insertContentAt({ from, to }, { type: KIND_NAMES.warichu, attrs: { text, brackets } })
    .run();
}

// Replaces a selected warichu by its text as plain text.
export function removeWarichu(editor: Editor): boolean {
  const { selection } = editor.state;
  if (!(selection instanceof NodeSelection) || selection.node.type.name !== KIND_NAMES.warichu) return false;
  const text = String(selection.node.attrs.text ?? "");
  const chain = editor.chain().focus().deleteSelection();
  return (text === "" ? chain : chain.insertContent(text)).run();
}

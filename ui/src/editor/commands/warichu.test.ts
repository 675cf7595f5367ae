// @vitest-environment jsdom
import { NodeSelection } from "@tiptap/pm/state";
import { describe, expect, it } from "vitest";
import { editorWith, p, text } from "../testEditor";
import { insertWarichu, removeWarichu, warichuAtSelection } from "./warichu";

const withWarichu = () => editorWith({ type: "doc", content: [p(text("前"), { type: "warichu", attrs: { text: "注記", brackets: "【】" } }, text("後"))] });
const selectWarichu = (editor: ReturnType<typeof withWarichu>) =>
  editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, 2)));

describe("warichu editing", () => {
  it("a selection of text becomes the new warichu's text", () => {
    const editor = editorWith({ type: "doc", content: [p(text("本文の注"))] });
    editor.commands.setTextSelection({ from: 4, to: 5 });
    expect(warichuAtSelection(editor)).toEqual({ text: "注", brackets: "（）", editing: false });
    insertWarichu(editor, "注", "（）");
    expect(editor.getJSON().content?.[0].content).toEqual([text("本文の"), { type: "warichu", attrs: { text: "注", brackets: "（）" } }]);
    editor.destroy();
  });

  it("editing a selected warichu replaces it with one holding the new text and brackets", () => {
    const editor = withWarichu();
    selectWarichu(editor);
    expect(warichuAtSelection(editor)).toEqual({ text: "注記", brackets: "【】", editing: true });
    insertWarichu(editor, "新しい注", "none");
    expect(editor.getJSON().content?.[0].content).toEqual([text("前"), { type: "warichu", attrs: { text: "新しい注", brackets: "none" } }, text("後")]);
    editor.destroy();
  });

  it("removing a warichu leaves its text as plain text", () => {
    const editor = withWarichu();
    selectWarichu(editor);
    expect(removeWarichu(editor)).toBe(true);
    expect(editor.getJSON().content?.[0].content).toEqual([text("前注記後")]);
    editor.destroy();
  });
});

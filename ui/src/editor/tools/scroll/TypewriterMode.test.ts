// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { editorExtensions } from "../../extensions";
import { TypewriterMode } from "./TypewriterMode";

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

const open = () => {
  editor = new Editor({
    element: document.createElement("div"),
    extensions: editorExtensions([TypewriterMode]),
    content: { type: "doc", content: ["一", "二", "三"].map((text, i) => ({ type: "paragraph", attrs: { id: `p${i}` }, content: [{ type: "text", text }] })) },
  });
  return editor;
};

describe("placing the caret for the band", () => {
  it("jumps to a paragraph by its id and asks for an instant alignment", () => {
    const e = open();
    expect(e.commands.jumpToParagraph("p2")).toBe(true);
    expect(e.state.selection.from).toBe(7);
    expect(e.storage.typewriterMode.isNodeSwitching).toBe(true);
  });

  it("changes nothing for an unknown paragraph", () => {
    const e = open();
    e.commands.setTextSelection(2);
    expect(e.commands.jumpToParagraph("nowhere")).toBe(false);
    expect(e.state.selection.from).toBe(2);
    expect(e.storage.typewriterMode.isNodeSwitching).toBe(false);
  });

  it("restores a position, clamped to the document, and always succeeds", () => {
    const e = open();
    expect(e.commands.restorePosition(4)).toBe(true);
    expect(e.state.selection.from).toBe(4);
    expect(e.commands.restorePosition(10_000)).toBe(true);
    expect(e.state.selection.from).toBe(e.state.doc.content.size - 1);
  });
});

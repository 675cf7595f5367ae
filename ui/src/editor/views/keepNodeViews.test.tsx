// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { Editor } from "@tiptap/core";
import { EditorContent } from "@tiptap/react";
import { afterEach, describe, expect, it } from "vitest";
import { editorExtensions } from "../extensions";
import { keepNodeViews } from "./keepNodeViews";

const chapter = {
  type: "doc",
  content: [
    { type: "paragraph", content: [{ type: "text", text: "一段目" }] },
    { type: "paragraph", content: [{ type: "text", text: "割注の前" }, { type: "warichu", attrs: { text: "abcde", brackets: "【】" } }] },
  ],
};

const made: Editor[] = [];
afterEach(() => {
  cleanup();
  made.splice(0).forEach((editor) => editor.destroy());
});

function editor() {
  const shown = new Editor({
    element: document.createElement("div"),
    extensions: editorExtensions(),
    content: chapter,
    onBeforeCreate: ({ editor }) => keepNodeViews(editor),
  });
  made.push(shown);
  return shown;
}

// A warichu drawn by its node view has its two lines; the stored form alone
// has none.
const warichuLines = (shown: Editor) => shown.view.dom.querySelectorAll(".editor-warichu-lines").length;

describe("keepNodeViews", () => {
  it("mounting the editor content keeps the chapter's DOM built when the view was made", () => {
    const shown = editor();
    const blocks = [...shown.view.dom.children];
    render(<EditorContent editor={shown} />);
    blocks.forEach((block, i) => expect(shown.view.dom.children[i]).toBe(block));
    expect(warichuLines(shown)).toBe(1);
  });

  it("a mount after an unmount gives the views back", () => {
    const shown = editor();
    render(<EditorContent editor={shown} />).unmount();
    expect(warichuLines(shown)).toBe(0);
    render(<EditorContent editor={shown} />);
    expect(warichuLines(shown)).toBe(1);
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { Editor } from "@tiptap/core";
import { editorWith, p, text } from "../testEditor";
import { normaliseDocument } from "./documentNormaliser";
import { createDocumentReader, documentText } from "./handedDocument";

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

const start = {
  type: "doc",
  content: [
    p(text("一つ目の段落。")),
    p(text("ルビ", [{ type: "ruby", attrs: { ruby: "" } }]), text("と太字", [{ type: "bold" }])),
    { type: "paragraph", attrs: { textAlign: "left" }, content: [text("左寄せ")] },
    p(text("最後の段落")),
  ],
};

// What the editor holds, read out whole and cleaned: what a hand-over must
// give whatever it kept from the last one.
const whole = (editor: Editor) => normaliseDocument(editor.getJSON(), () => undefined);

describe("the handed-over document", () => {
  const edits: [string, (editor: Editor) => void][] = [
    ["typing at the end", (e) => e.chain().setTextSelection(e.state.doc.content.size - 1).insertContent("あ").run()],
    ["typing in the first paragraph", (e) => e.chain().setTextSelection(3).insertContent("い").run()],
    ["a paste of two paragraphs", (e) => e.chain().setTextSelection(5).insertContent([p(text("貼った一")), p(text("貼った二"))]).run()],
    ["a new empty paragraph", (e) => e.chain().setTextSelection(e.state.doc.content.size - 1).splitBlock().run()],
    ["an undo", (e) => e.commands.undo()],
    ["a second undo", (e) => e.commands.undo()],
    ["a redo", (e) => e.commands.redo()],
    ["a deleted paragraph", (e) => e.chain().setTextSelection({ from: 1, to: 12 }).deleteSelection().run()],
  ];

  it("is the whole document cleaned, and its text the JSON of it, after each kind of edit", () => {
    editor = editorWith(start);
    const read = createDocumentReader();
    const first = read(editor.state.doc);
    expect(first).toEqual(whole(editor));
    for (const [what, edit] of edits) {
      edit(editor);
      const document = read(editor.state.doc);
      expect(document, what).toEqual(whole(editor));
      expect(JSON.parse(documentText(document)), what).toEqual(document);
    }
    // The empty reading and the left alignment never reach the file.
    expect(documentText(first)).not.toContain('"type":"ruby"');
    expect(documentText(first)).not.toContain('"textAlign":"left"');
  });

  it("reads an unchanged paragraph out of the editor once", () => {
    editor = editorWith(start);
    const read = createDocumentReader();
    const before = read(editor.state.doc).content as unknown[];
    editor.chain().setTextSelection(editor.state.doc.content.size - 1).insertContent("う").run();
    const after = read(editor.state.doc).content as unknown[];
    expect(after.slice(0, 3).every((block, i) => block === before[i])).toBe(true);
    expect(after[3]).not.toBe(before[3]);
  });

  it("a document not handed over by the editor is written as it is", () => {
    const document = { type: "doc", content: [p(text("読み込んだまま"))] };
    expect(documentText(document)).toBe(JSON.stringify(document));
  });
});

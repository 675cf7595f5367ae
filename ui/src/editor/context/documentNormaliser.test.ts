// @vitest-environment jsdom
import type { Editor } from "@tiptap/core";
import { describe, expect, it, vi } from "vitest";
import { editorWith, p, text } from "../testEditor";
import { createDocumentReader, normaliseDocument } from "./documentNormaliser";

const doc = (...content: unknown[]) => ({ type: "doc", content });
const para = (...content: unknown[]) => ({ type: "paragraph", content });

describe("documentNormaliser", () => {
  it.each([
    ["a value that is no object", "text", "text"],
    ["an empty text node", doc(para({ type: "text", text: "" }, { type: "text", text: "a" })), doc(para({ type: "text", text: "a" }))],
    ["empty entries", doc(null, para(null, { type: "text", text: "a" })), doc(para({ type: "text", text: "a" }))],
    [
      "a ruby without a reading keeps its text",
      doc(para({ type: "text", text: "漢字", marks: [{ type: "ruby", attrs: { ruby: "" } }, { type: "bold" }] })),
      doc(para({ type: "text", text: "漢字", marks: [{ type: "bold" }] })),
    ],
    [
      "a text left without marks loses the key",
      doc(para({ type: "text", text: "字", marks: [{ type: "ruby" }, null] })),
      doc(para({ type: "text", text: "字" })),
    ],
    ["left alignment is the default", doc({ type: "paragraph", attrs: { textAlign: "left" } }), doc({ type: "paragraph" })],
    ["centre stays", doc({ type: "paragraph", attrs: { textAlign: "center", id: "i" } }), doc({ type: "paragraph", attrs: { textAlign: "center", id: "i" } })],
    [
      "an image without its asset",
      doc({ type: "image", attrs: { assetId: null } }, { type: "image", attrs: { assetId: "a" } }),
      doc({ type: "image", attrs: { assetId: "a" } }),
    ],
  ])("%s", (_, input, output) => {
    expect(normaliseDocument(input, () => undefined)).toEqual(output);
  });

  it("never drops a character, and warns once per normalisation", () => {
    const words = ["一", "二", "三"];
    const input = doc(...words.map((w) => para({ type: "text", text: w, marks: [{ type: "ruby", attrs: { ruby: "" } }] })));
    const warn = vi.fn();
    const out = normaliseDocument(input, warn);
    expect(JSON.stringify(out).match(/[一二三]/g)).toEqual(words);
    expect(warn.mock.calls).toEqual([["Ruby mark stripped: missing ruby attribute"]]);
  });

  it("leaves its input as it was", () => {
    const input = doc({ type: "paragraph", attrs: { textAlign: "left" }, content: [{ type: "text", text: "" }] });
    const copy = structuredClone(input);
    normaliseDocument(input, () => undefined);
    expect(input).toEqual(copy);
  });
});

describe("the document reader", () => {
  const blocks = (document: Record<string, unknown>) => (document.content ?? []) as unknown[];

  it("reads each document of a run of edits as normaliseDocument reads its JSON", () => {
    const editor = editorWith({ type: "doc", content: [p(text("一")), p(text("二")), p(text("三"))] });
    const read = createDocumentReader(() => undefined);
    const edits: [string, (e: Editor) => void][] = [
      ["nothing yet", () => undefined],
      ["a key in the middle block", (e) => void e.commands.insertContentAt(5, "字")],
      ["a ruby without a reading", (e) => void e.commands.insertContentAt(1, { type: "text", text: "漢", marks: [{ type: "ruby", attrs: { ruby: "" } }] })],
      ["a ruby with one", (e) => void e.commands.insertContentAt(1, { type: "text", text: "字", marks: [{ type: "ruby", attrs: { ruby: "じ" } }] })],
      ["a block split in two", (e) => void e.chain().setTextSelection(5).splitBlock().run()],
      ["a block gone", (e) => void e.commands.deleteRange({ from: 0, to: e.state.doc.child(0).nodeSize })],
      ["the whole text replaced", (e) => void e.commands.setContent({ type: "doc", content: [p(text("新"))] })],
      ["nothing left", (e) => void e.commands.clearContent()],
    ];
    for (const [what, edit] of edits) {
      edit(editor);
      expect(read(editor.state.doc), what).toEqual(normaliseDocument(editor.getJSON(), () => undefined));
    }
    editor.destroy();
  });

  it("keeps each block the writer did not touch, and reads the one typed in again", () => {
    const editor = editorWith({ type: "doc", content: [p(text("一")), p(text("二")), p(text("三"))] });
    const warn = vi.fn();
    const read = createDocumentReader(warn);
    const before = blocks(read(editor.state.doc));
    editor.commands.insertContentAt(5, { type: "text", text: "漢", marks: [{ type: "ruby", attrs: { ruby: "" } }] });
    const after = blocks(read(editor.state.doc));
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
    expect(after[2]).toBe(before[2]);
    expect(after[1]).toEqual(blocks(normaliseDocument(editor.getJSON(), () => undefined))[1]);
    expect(JSON.stringify(after[1])).toMatch(/二.*漢/);
    expect(JSON.stringify(after[1])).not.toContain("ruby");
    // A reading is dropped once, when its block is read.
    expect(warn.mock.calls).toEqual([["Ruby mark stripped: missing ruby attribute"]]);
    read(editor.state.doc);
    expect(warn).toHaveBeenCalledTimes(1);
    editor.destroy();
  });
});

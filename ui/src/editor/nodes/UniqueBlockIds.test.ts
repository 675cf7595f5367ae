// @vitest-environment jsdom
import type { JSONContent } from "@tiptap/core";
import { describe, expect, it } from "vitest";
import { editorWith, text } from "../testEditor";

const notation = '{"aozora_run_in":"1"}';
const para = (id: string, words: string, kirExtra: string | null = null): JSONContent => ({
  type: "paragraph",
  attrs: { id, kirExtra },
  content: [text(words)],
});
const blocks = (content: JSONContent[] | undefined) =>
  (content ?? []).map((b) => ({ id: b.attrs?.id ?? null, kirExtra: b.attrs?.kirExtra ?? null, text: b.content?.[0]?.text ?? "" }));

describe("a split paragraph's id", () => {
  // Positions inside 「前半後半」 at 1: its start is 1, its middle 3, its end 5.
  it.each([
    ["the middle", 3, [{ id: "A", kirExtra: notation, text: "前半" }, { id: null, kirExtra: null, text: "後半" }]],
    ["the start", 1, [{ id: null, kirExtra: null, text: "" }, { id: "A", kirExtra: notation, text: "前半後半" }]],
    ["the end", 5, [{ id: "A", kirExtra: notation, text: "前半後半" }, { id: null, kirExtra: null, text: "" }]],
  ])("stays with one half only when Enter is pressed at %s, and undo brings the paragraph back", (_, at, halves) => {
    const editor = editorWith({ type: "doc", content: [para("A", "前半後半", notation), para("B", "次")] });
    editor.commands.setTextSelection(at);
    editor.commands.splitBlock();
    expect(blocks(editor.getJSON().content)).toEqual([...halves, { id: "B", kirExtra: null, text: "次" }]);
    editor.commands.undo();
    expect(blocks(editor.getJSON().content)).toEqual([
      { id: "A", kirExtra: notation, text: "前半後半" },
      { id: "B", kirExtra: null, text: "次" },
    ]);
    editor.destroy();
  });

  it("stays with the paragraph already there when a copy of it is pasted before it", () => {
    const editor = editorWith({ type: "doc", content: [para("A", "一"), para("B", "二")] });
    editor.commands.insertContentAt(0, para("B", "写し"));
    expect(blocks(editor.getJSON().content)).toEqual([
      { id: null, kirExtra: null, text: "写し" },
      { id: "A", kirExtra: null, text: "一" },
      { id: "B", kirExtra: null, text: "二" },
    ]);
    editor.destroy();
  });
});

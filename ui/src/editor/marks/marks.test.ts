// @vitest-environment jsdom
import type { JSONContent } from "@tiptap/core";
import { describe, expect, it } from "vitest";
import { editorWith, p, parsedInline, renderedHtml, text } from "../testEditor";

const marksOf = (html: string) => parsedInline(`<p>${html}</p>`)[0]?.marks ?? [];

describe("font size levels", () => {
  it.each([
    ["7", [{ type: "font_size", attrs: { level: 3 } }]],
    ["-9", [{ type: "font_size", attrs: { level: -3 } }]],
    ["2.8", [{ type: "font_size", attrs: { level: 2 } }]],
    ["0", [{ type: "font_size", attrs: { level: null } }]],
    ["x", [{ type: "font_size", attrs: { level: null } }]],
    ["", [{ type: "font_size", attrs: { level: null } }]],
  ])("data-fontsize=%j", (value, marks) => {
    expect(marksOf(`<span data-fontsize="${value}">字</span>`)).toEqual(marks);
  });

  it.each([
    [-2, '<span data-font-size-level="-2" class="editor-font-size editor-font-size-level-m2">字</span>'],
    [3, '<span data-font-size-level="3" class="editor-font-size editor-font-size-level-3">字</span>'],
    [0, "<span>字</span>"],
  ])("level %d renders", (level, html) => {
    expect(renderedHtml(p(text("字", [{ type: "font_size", attrs: { level } }])))).toContain(html);
  });
});

describe("ruby readings", () => {
  it.each([
    ['<span data-rt="かん">漢</span>', "かん"],
    ['<span data-ruby="じ">字</span>', "じ"],
    ["<ruby>漢<rp>（</rp><rt>かん</rt><rp>）</rp></ruby>", "かん"],
  ])("%s", (html, reading) => {
    const [first, ...rest] = parsedInline(`<p>${html}</p>`);
    expect(rest).toEqual([]);
    expect(first).toEqual({ type: "text", text: html.includes("字") ? "字" : "漢", marks: [{ type: "ruby", attrs: { ruby: reading } }] });
  });

  it("renders the reading as data-rt around a base span, empty when there is none", () => {
    expect(renderedHtml(p(text("漢", [{ type: "ruby", attrs: { ruby: "かん" } }])))).toContain('<span data-rt="かん"><span>漢</span></span>');
    expect(renderedHtml(p(text("漢", [{ type: "ruby", attrs: { ruby: null } }])))).toContain('<span data-rt=""><span>漢</span></span>');
  });

  it("does not grow when typing at its end", () => {
    const editor = editorWith({ type: "doc", content: [p(text("漢", [{ type: "ruby", attrs: { ruby: "かん" } }]))] });
    editor.commands.setTextSelection(2);
    editor.commands.insertContent("字");
    expect(editor.getJSON().content?.[0].content?.[1]).toEqual(text("字"));
    editor.destroy();
  });
});

describe("attribute marks", () => {
  it.each([
    ['<span data-side-line="double">a</span>', { type: "side_line", attrs: { side_line: "double" } }],
    ['<span data-sideline="wave">a</span>', { type: "side_line", attrs: { side_line: "wave" } }],
    ['<span data-emphasis="白丸">a</span>', { type: "emphasis", attrs: { emphasis: "白丸" } }],
    ['<span data-box>a</span>', { type: "box", attrs: { box: true, id: null } }],
    ['<span data-font-family="serif">a</span>', { type: "font_family", attrs: { family: "serif" } }],
    ["<u>a</u>", { type: "underline" }],
    ['<span style="text-decoration: underline">a</span>', { type: "underline" }],
    ['<span data-color="#123456">a</span>', { type: "color", attrs: { color: "#123456" } }],
    ['<span data-background-color="#fff">a</span>', { type: "background_color", attrs: { color: "#fff" } }],
  ])("%s", (html, mark) => {
    expect(marksOf(html)).toEqual([mark]);
  });

  it.each(["<s>a</s>", "<code>a</code>", '<a href="https://x.example">a</a>'])("%s loses its formatting, keeps its text", (html) => {
    expect(parsedInline(`<p>${html}</p>`)).toEqual([text("a")]);
  });

  it("set commands trim, and an empty value removes the mark", () => {
    const editor = editorWith({ type: "doc", content: [p(text("abc"))] });
    editor.commands.selectAll();
    editor.commands.setTextColor("  #abc  ");
    editor.commands.setFontFamily("serif");
    editor.commands.setFontSize(2);
    expect(editor.getJSON().content?.[0].content?.[0].marks).toEqual([
      { type: "font_size", attrs: { level: 2 } },
      { type: "font_family", attrs: { family: "serif" } },
      { type: "color", attrs: { color: "#abc" } },
    ]);
    editor.commands.setFontFamily("   ");
    editor.commands.setFontSize(0);
    expect(editor.getJSON().content?.[0].content?.[0].marks).toEqual([{ type: "color", attrs: { color: "#abc" } }]);
    editor.destroy();
  });
});

describe("typing at the end of a marked run", () => {
  // What the writer types after a run, on its line and after Enter: marks that
  // annotate words stay on those words, style marks carry on as usual.
  const typedAfter = (mark: { type: string; attrs?: Record<string, unknown> }) => {
    const editor = editorWith({ type: "doc", content: [p(text("見ていた", [mark]))] });
    editor.commands.setTextSelection(5);
    editor.view.dispatch(editor.state.tr.insertText("と"));
    editor.commands.keyboardShortcut("Enter");
    editor.view.dispatch(editor.state.tr.insertText("次"));
    const texts: JSONContent[] = (editor.getJSON().content ?? []).flatMap((block) => block.content ?? []);
    editor.destroy();
    const marksOn = (char: string) => texts.find((node) => node.text?.includes(char))?.marks?.map((m) => m.type) ?? [];
    return { sameLine: marksOn("と"), nextLine: marksOn("次") };
  };

  it.each([
    { type: "emphasis", attrs: { emphasis: "solid" } },
    { type: "side_line", attrs: { side_line: "solid" } },
    { type: "box", attrs: { box: true, id: null } },
  ])("$type does not run on", (mark) => {
    expect(typedAfter(mark)).toEqual({ sameLine: [], nextLine: [] });
  });

  it("bold runs on along its line", () => {
    expect(typedAfter({ type: "bold" }).sameLine).toEqual(["bold"]);
  });
});

describe("mark order", () => {
  // The core loads a run as marks only when its nesting follows this order
  // (src/document/ir_to_tiptap.cpp, mark_rank): the editor sorts every
  // text's marks by it, and a run nested otherwise would be saved changed.
  it("is the one the core loads runs in", () => {
    const editor = editorWith("");
    expect(Object.keys(editor.schema.marks)).toEqual([
      "bold", "italic", "side_line", "emphasis", "box", "font_size", "font_family", "underline", "color", "background_color", "ruby",
    ]);
    editor.destroy();
  });

  it("sorts the marks of a loaded text and joins equal neighbours", () => {
    const editor = editorWith({ type: "doc", content: [p(text("a", [{ type: "italic" }, { type: "bold" }]), text("b", [{ type: "bold" }, { type: "italic" }]))] });
    expect(editor.getJSON().content?.[0]?.content).toEqual([text("ab", [{ type: "bold" }, { type: "italic" }])]);
    editor.destroy();
  });
});

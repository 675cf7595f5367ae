// @vitest-environment jsdom
import type { JSONContent } from "@tiptap/core";
import { describe, expect, it } from "vitest";
import { editorWith, p, parsedInline, renderedHtml, text } from "../testEditor";
import { warichuBrackets, warichuLines } from "../views/warichuView";
import { youtubeEmbedAddress, youtubeId } from "../views/youtube";

describe("warichu", () => {
  it.each([
    ["abcde", ["abc", "de"]],
    ["ab", ["a", "b"]],
    ["a", ["a", ""]],
    ["", ["", ""]],
    ["𠮷野家", ["𠮷野", "家"]],
  ])("%j splits into two lines", (value, lines) => {
    expect(warichuLines(value)).toEqual(lines);
  });

  it.each([
    ["（）", ["（", "）"]],
    ["【】", ["【", "】"]],
    ["[]", ["[", "]"]],
    ["none", ["", ""]],
    ["<>", ["", ""]],
  ])("brackets %j draw %j", (brackets, drawn) => {
    expect(warichuBrackets(brackets)).toEqual(drawn);
  });

  it.each([
    ['<span data-type="warichu" data-text="注記" data-brackets="【】"></span>', { text: "注記", brackets: "【】" }],
    ['<span data-type="warichu" text="注記" brackets="none"></span>', { text: "注記", brackets: "none" }],
    ['<span data-type="warichu" data-text="注記"></span>', { text: "注記", brackets: "（）" }],
  ])("%s parses", (html, attrs) => {
    expect(parsedInline(`<p>${html}</p>`)).toEqual([{ type: "warichu", attrs }]);
  });

  it("the view draws both lines between its brackets", () => {
    const editor = editorWith({ type: "doc", content: [p({ type: "warichu", attrs: { text: "abcde", brackets: "none" } })] });
    const view = editor.view.dom.querySelector(".editor-warichu")!;
    expect(view.getAttribute("data-brackets")).toBe("none");
    expect([...view.querySelectorAll(".editor-warichu-line")].map((l) => l.textContent)).toEqual(["abc", "de"]);
    expect([...view.querySelectorAll(".editor-warichu-bracket")].map((l) => l.textContent)).toEqual(["", ""]);
    editor.destroy();
  });
});

describe("gaiji and kaeriten", () => {
  it("a gaiji draws its value between ※［ and ］ and stores only the value", () => {
    const html = renderedHtml(p({ type: "gaiji", attrs: { value: "木＋世" } }));
    expect(html).toContain('data-value="木＋世"');
    expect(html).toContain('title="木＋世"');
    expect(html).toContain(">※［木＋世］</span>");
    expect(parsedInline(html)).toEqual([{ type: "gaiji", attrs: { value: "木＋世" } }]);
  });

  it.each([
    ['<span data-type="kaeriten" data-value="レ">x</span>', "レ"],
    ['<span data-type="kaeriten">一</span>', "一"],
  ])("%s gives kaeriten %j", (html, value) => {
    expect(parsedInline(`<p>${html}</p>`)).toEqual([{ type: "kaeriten", attrs: { value } }]);
  });
});

describe("youtube addresses", () => {
  const id = "dQw4w9WgXcQ";
  it.each([
    [`https://www.youtube.com/watch?v=${id}&t=3`, id],
    [`https://youtube.com/v/${id}`, id],
    [`https://www.youtube.com/e/${id}`, id],
    [`https://www.youtube.com/embed/${id}?rel=0`, id],
    [`https://youtu.be/${id}?si=x`, id],
    ["https://www.youtube.com/watch?v=short", null],
    ["not an address", null],
  ])("%s", (src, expected) => {
    expect(youtubeId(src)).toBe(expected);
  });

  it("the short link and the watch address embed the same player; no id embeds the address as given", () => {
    expect(youtubeEmbedAddress(`https://youtu.be/${id}`)).toBe(youtubeEmbedAddress(`https://www.youtube.com/watch?v=${id}`));
    expect(youtubeEmbedAddress(`https://youtu.be/${id}`)).toBe(`https://www.youtube.com/embed/${id}`);
    expect(youtubeEmbedAddress("https://example.com/v.mp4")).toBe("https://example.com/v.mp4");
  });
});

// Every block and inline form the core sends must come back out of the
// editor as it went in, or a save would change a document nobody touched.
describe("the core's document forms load and come back unchanged", () => {
  const id = "0190f5c2-7a6b-7cde-8f00-00000000000";
  const cases: [string, JSONContent][] = [
    ["paragraph with id", { type: "paragraph", attrs: { id: `${id}1` }, content: [text("本文")] }],
    ["bare paragraph", { type: "paragraph", attrs: { id: `${id}2`, kirBare: true }, content: [{ type: "gaiji", attrs: { value: "x" } }] }],
    ["heading", { type: "heading", attrs: { id: `${id}3`, level: 2 }, content: [text("章")] }],
    ["heading with notation", { type: "heading", attrs: { id: `${id}3`, level: 2, kirExtra: '{"aozora_heading":"［＃「章」は中見出し］"}' }, content: [text("章")] }],
    ["paragraph with notation", { type: "paragraph", attrs: { id: `${id}1`, kirExtra: '{"aozora_run_in":"1"}' }, content: [text("本文")] }],
    ["page break", { type: "page_break", attrs: { id: `${id}4` } }],
    ["page break with notation", { type: "page_break", attrs: { id: `${id}4`, kirExtra: '{"aozora":"［＃改丁］"}' } }],
    ["rule", { type: "rule", attrs: { id: `${id}5` } }],
    ["image", { type: "image", attrs: { id: `${id}6`, assetId: "a1", alt: "絵", width: "auto" } }],
    ["video", { type: "video", attrs: { id: `${id}7`, assetId: null, src: "https://youtu.be/dQw4w9WgXcQ", provider: "youtube", width: "100%" } }],
    ["opaque block", { type: "kirBlock", attrs: { id: `${id}8`, element: '{"node":{"type":"note","data":"n"}}' } }],
    ["opaque inline", p({ type: "kirInline", attrs: { node: '{"type":"note","data":"n"}' } })],
    ["warichu", p({ type: "warichu", attrs: { text: "割注", brackets: "【】" } })],
    ["kaeriten", p({ type: "kaeriten", attrs: { value: "レ" } })],
    ["hard break", p(text("a"), { type: "hardBreak" }, text("b"))],
    ["box with id", p(text("箱", [{ type: "box", attrs: { box: true, id: `${id}9` } }]))],
    [
      "nested marks",
      p(
        text("字", [
          { type: "bold" },
          { type: "side_line", attrs: { side_line: "line" } },
          { type: "emphasis", attrs: { emphasis: "sesame" } },
          { type: "ruby", attrs: { ruby: "じ" } },
        ]),
      ),
    ],
    ["list", { type: "bulletList", content: [{ type: "listItem", content: [p(text("項"))] }] }],
    ["table", { type: "table", content: [p(text("表"))] }],
    [
      "indentation",
      { type: "indentation", attrs: { id: `${id}a`, chars: 3, kirExtra: '{"aozora_chars":"3"}' }, content: [{ type: "paragraph", attrs: { id: `${id}b` }, content: [text("字下げ")] }, { type: "kirBlock", attrs: { id: `${id}c`, element: "{}" } }] },
    ],
  ];

  // Attributes the core neither sends nor reads: the schema's defaults.
  const withoutDefaults = (node: JSONContent): JSONContent => {
    const out: JSONContent = { ...node };
    if (out.attrs) {
      const attrs = Object.fromEntries(
        Object.entries(out.attrs).filter(([key, value]) => !(value === null && ["textAlign", "kirBare", "id", "title", "src", "assetId", "alt", "start", "type", "kirExtra"].includes(key))),
      );
      delete out.attrs;
      if (Object.keys(attrs).length > 0) out.attrs = attrs;
    }
    if (out.content) out.content = out.content.map(withoutDefaults);
    return out;
  };

  it.each(cases)("%s", (_, block) => {
    const editor = editorWith({ type: "doc", content: [block] });
    const [first] = editor.getJSON().content ?? [];
    expect(withoutDefaults(first)).toEqual(withoutDefaults(block));
    editor.destroy();
  });
});

describe("indentation", () => {
  const run = (chars: number): JSONContent => ({ type: "indentation", attrs: { chars }, content: [p(text("字"))] });

  it.each([
    [3, 'style="margin-inline-start: 3em;"'],
    [-2, 'data-chars="-2" class="editor-indentation"><p'],
    [0, 'data-chars="0" class="editor-indentation"><p'],
  ])("%d characters render as the run's set-in", (chars, html) => {
    expect(renderedHtml(run(chars))).toContain(html);
  });

  it("reads its count from HTML and is typed into in place", () => {
    const editor = editorWith('<div data-type="indentation" data-chars="2"><p>一行</p></div>');
    editor.commands.insertContentAt(3, "と");
    expect(editor.getJSON().content).toEqual([{ type: "indentation", attrs: { id: null, chars: 2, kirExtra: null }, content: [{ type: "paragraph", attrs: { id: null, kirBare: null, kirExtra: null, textAlign: null }, content: [text("一と行")] }] }]);
    editor.destroy();
  });
});

describe("a block's carried notation", () => {
  const notation = '{"aozora_heading":"［＃「第一章」は大見出し］"}';
  const heading: JSONContent = { type: "heading", attrs: { id: "h1", level: 1, kirExtra: notation }, content: [text("第一章")] };

  it("stays on a heading typed into, and not on the block Enter opens after it", () => {
    const editor = editorWith({ type: "doc", content: [heading] });
    editor.commands.insertContentAt(4, "二");
    editor.commands.setTextSelection(5);
    editor.commands.splitBlock();
    editor.commands.insertContent("本文");
    const [first, second] = editor.getJSON().content ?? [];
    expect(first).toMatchObject({ type: "heading", attrs: { kirExtra: notation }, content: [text("第一章二")] });
    expect(second).toMatchObject({ type: "paragraph", attrs: { kirExtra: null }, content: [text("本文")] });
    editor.destroy();
  });

  it("is not in the page's HTML, so a copy does not take it along", () => {
    expect(renderedHtml(heading)).not.toContain("aozora");
    const editor = editorWith(renderedHtml(heading));
    expect(editor.getJSON().content?.[0].attrs?.kirExtra).toBeNull();
    editor.destroy();
  });
});

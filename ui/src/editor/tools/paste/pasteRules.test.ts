import { describe, expect, it } from "vitest";
import { escapeHtml, fitSegments, pasteRule, plainHtml, segmentsHtml, type ClipboardView } from "./pasteRules";

const clip = (over: Partial<ClipboardView>): ClipboardView => ({ imageTypes: [], uriList: null, text: "", ...over });

describe("the paste rules, in order", () => {
  it.each([
    ["a screenshot beside text", clip({ imageTypes: ["image/png"], text: "｜漢字《かんじ》", uriList: "https://x/a.png" }), { kind: "images" }],
    ["an address list of pictures", clip({ uriList: "# comment\n\n  file:///home/me/My%20Pictures/a.PNG  \nhttps://example.com/b.webp?size=2\r\nhttps://example.com/page.html", text: "https://example.com/page.html" }), { kind: "addresses", inputs: ["/home/me/My Pictures/a.PNG", "https://example.com/b.webp?size=2"] }],
    ["an address list of no picture", clip({ uriList: "https://example.com/page.html", text: "https://example.com/page.html" }), { kind: "addresses", inputs: [] }],
    ["an address list of comments only", clip({ uriList: "# nothing\n", text: "https://example.com/a.gif" }), { kind: "pictureAddress", input: "https://example.com/a.gif" }],
    ["a broken file address", clip({ uriList: "file:///a%E0%A4%A.png" }), { kind: "addresses", inputs: [] }],
    ["a picture address as text", clip({ text: "https://example.com/cat.JPEG" }), { kind: "pictureAddress", input: "https://example.com/cat.JPEG" }],
    ["a plain web picture", clip({ text: "http://example.com/cat.jpg" }), { kind: "pictureAddress", input: "http://example.com/cat.jpg" }],
    ["a page address", clip({ text: "https://example.com/cat.jpg.html" }), { kind: "default" }],
    ["ruby notation", clip({ text: "｜漢字《かんじ》です" }), { kind: "notation" }],
    ["an annotation", clip({ text: "本文［＃傍点］" }), { kind: "notation" }],
    ["an ASCII bar alone", clip({ text: "a|b" }), { kind: "plain" }],
    ["a reference mark alone", clip({ text: "※" }), { kind: "plain" }],
    ["ordinary text", clip({ text: "吾輩は猫である" }), { kind: "default" }],
  ])("%s", (_name, clipboard, expected) => {
    expect(pasteRule(clipboard)).toEqual(expected);
  });
});

describe("the HTML a paste builds", () => {
  it("escapes in order", () => expect(escapeHtml(`&<b>"it's"`)).toBe("&amp;&lt;b&gt;&quot;it&#039;s&quot;"));

  it.each([
    ["one line", "<p>one line</p>"],
    ["a\n\nb", "<p>a</p><p></p><p>b</p>"],
    ["a\r\nb", "<p>a</p><p>b</p>"],
    ["<b>x</b>", "<p>&lt;b&gt;x&lt;/b&gt;</p>"],
  ])("plain %j is %j", (text, html) => expect(plainHtml(text)).toBe(html));

  it("builds ruby spans with escaped readings and bases", () => {
    expect(segmentsHtml([{ type: "ruby", text: "漢字", ruby: "かんじ" }, { type: "text", text: "です" }])).toBe('<p><span data-rt="かんじ"><span>漢字</span></span>です</p>');
    expect(segmentsHtml([{ type: "ruby", text: "<b>", ruby: '"x"' }, { type: "ruby", text: "無", ruby: "" }])).toBe('<p><span data-rt="&quot;x&quot;"><span>&lt;b&gt;</span></span>無</p>');
  });

  it("drops the line break the parser adds and refuses an answer that lost text", () => {
    const answer = [{ type: "ruby" as const, text: "漢字", ruby: "かんじ" }, { type: "text" as const, text: "です" }, { type: "text" as const, text: "\n" }];
    expect(fitSegments("｜漢字《かんじ》です", answer)).toEqual(answer.slice(0, 2));
    expect(fitSegments("｜漢字《かんじ》です\n", answer)).toEqual(answer);
    expect(fitSegments("本文［＃改ページ］", [{ type: "text", text: "本文" }, { type: "text", text: "" }])).toBeNull();
  });
});

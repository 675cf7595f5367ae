// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { editorWith, p, text } from "../testEditor";
import { LONG_CHAPTER_SIZE, meanParagraphChars, presetParagraphEstimate, setParagraphEstimate, viewClass } from "./paragraphEstimate";

const heading = (value: string) => ({ type: "heading", attrs: { level: 2 }, content: [text(value)] });
const doc = (...content: object[]) => ({ type: "doc", content });

let made: ReturnType<typeof editorWith>[] = [];
const editor = (...content: object[]) => {
  const shown = editorWith(doc(...content));
  made.push(shown);
  return shown;
};
afterEach(() => {
  made.forEach((shown) => shown.destroy());
  made = [];
});

describe("meanParagraphChars", () => {
  it.each([
    ["two paragraphs", [p(text("一二三四")), p(text("一二"))], 3],
    ["a heading is no paragraph", [heading("見出しの長い一行"), p(text("一二"))], 2],
    ["an inline atom counts one", [p(text("一二"), { type: "gaiji", attrs: { value: "※" } }, text("三"))], 4],
    ["an empty paragraph counts", [p(), p(text("一二三四"))], 2],
  ])("%s", (_name, content, mean) => {
    expect(meanParagraphChars(editor(...content).state.doc)).toBe(mean);
  });

  it("a chapter without paragraphs gives none", () => {
    expect(meanParagraphChars(editor(heading("章")).state.doc)).toBe(0);
  });
});

describe("setParagraphEstimate", () => {
  const laidOut = (width: number) => {
    const dom = document.createElement("div");
    dom.style.fontSize = "20px";
    dom.style.padding = "0 30px 0 10px";
    Object.defineProperty(dom, "clientWidth", { value: width });
    return dom;
  };

  it("gives the mean and the characters a line holds inside the padding", () => {
    const dom = laidOut(1040);
    setParagraphEstimate(dom, editor(p(text("一二三四五六")), p(text("一二"))).state.doc);
    expect(dom.style.getPropertyValue("--editor-paragraph-chars")).toBe("4");
    expect(dom.style.getPropertyValue("--editor-chars-per-line")).toBe("50");
  });

  it("measuring the same figures again leaves the style alone", () => {
    const dom = laidOut(1040);
    const chapter = editor(p(text("一二三四五六")), p(text("一二"))).state.doc;
    setParagraphEstimate(dom, chapter);
    const set = vi.spyOn(dom.style, "setProperty");
    setParagraphEstimate(dom, chapter);
    expect(set).not.toHaveBeenCalled();
  });

  it("sets nothing for a view not laid out", () => {
    const dom = laidOut(0);
    setParagraphEstimate(dom, editor(p(text("一二"))).state.doc);
    expect(dom.style.getPropertyValue("--editor-chars-per-line")).toBe("");
  });
});

describe("presetParagraphEstimate", () => {
  // A view just made: reading its layout would lay the whole chapter out.
  const unlaid = () => {
    const dom = document.createElement("div");
    let reads = 0;
    Object.defineProperty(dom, "clientWidth", { get: () => (reads++, 0) });
    return { dom, reads: () => reads };
  };

  it("starts the next view with the line the last one measured, reading no layout", () => {
    const measured = document.createElement("div");
    measured.style.fontSize = "20px";
    Object.defineProperty(measured, "clientWidth", { value: 700 });
    setParagraphEstimate(measured, editor(p(text("一二"))).state.doc);
    const next = unlaid();
    presetParagraphEstimate(next.dom, editor(p(text("一二三四五六七八"))).state.doc);
    expect(next.reads()).toBe(0);
    expect(next.dom.style.getPropertyValue("--editor-chars-per-line")).toBe("35");
    expect(next.dom.style.getPropertyValue("--editor-paragraph-chars")).toBe("8");
  });

  it("the first measurement after it, of the same pane, changes nothing", () => {
    const doc = editor(p(text("一二三四"))).state.doc;
    const first = document.createElement("div");
    first.style.fontSize = "20px";
    Object.defineProperty(first, "clientWidth", { value: 900 });
    setParagraphEstimate(first, doc);
    const next = document.createElement("div");
    next.style.fontSize = "20px";
    Object.defineProperty(next, "clientWidth", { value: 900 });
    presetParagraphEstimate(next, doc);
    const set = vi.spyOn(next.style, "setProperty");
    setParagraphEstimate(next, doc);
    expect(set).not.toHaveBeenCalled();
    expect(next.style.getPropertyValue("--editor-chars-per-line")).toBe("45");
  });
});

describe("viewClass", () => {
  it.each([
    ["a short chapter is laid out whole", LONG_CHAPTER_SIZE - 10, false],
    ["a long one near the viewport only", LONG_CHAPTER_SIZE + 10, true],
  ])("%s", (_name, chars, long) => {
    const shown = editor(p(text("あ".repeat(chars))));
    expect(viewClass(shown.state.doc).split(" ").includes("is-long")).toBe(long);
  });
});

// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import { projectStore } from "../../../base/state/stores";
import { editorExtensions } from "../../extensions";
import { isTypewriterModeAtom } from "../../pane/paneAtoms";
import { TypewriterMode } from "./TypewriterMode";

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

const open = (element = document.createElement("div")) => {
  editor = new Editor({
    element,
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

  it.each([
    [false, true],
    [true, false],
  ])("with the band on: %s, a jump or a restored place scrolls itself into view: %s", (band, scrolls) => {
    projectStore.set(isTypewriterModeAtom, band);
    const e = open();
    const scrolled: boolean[] = [];
    e.on("transaction", ({ transaction }) => void scrolled.push(transaction.scrolledIntoView));
    e.commands.jumpToParagraph("p2");
    e.commands.restorePosition(2);
    expect(scrolled).toEqual([scrolls, scrolls]);
    projectStore.set(isTypewriterModeAtom, true);
  });

  it("restores a position, clamped to the document, and always succeeds", () => {
    const e = open();
    expect(e.commands.restorePosition(4)).toBe(true);
    expect(e.state.selection.from).toBe(4);
    expect(e.commands.restorePosition(10_000)).toBe(true);
    expect(e.state.selection.from).toBe(e.state.doc.content.size - 1);
  });
});

describe("the band's work for each key", () => {
  let frames: FrameRequestCallback[] = [];
  const flush = () => {
    const due = frames;
    frames = [];
    for (const callback of due) callback(0);
  };
  afterEach(() => {
    vi.unstubAllGlobals();
    projectStore.set(isTypewriterModeAtom, true);
    document.body.innerHTML = "";
  });

  // An editor in a pane 900 px high whose caret sits on the band's line.
  const pane = () => {
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    projectStore.set(isTypewriterModeAtom, true);
    const parent = document.createElement("div");
    const overlay = document.createElement("div");
    overlay.className = "typewriter-overlay";
    overlay.getBoundingClientRect = () => ({ top: 0, height: 900, bottom: 900 }) as DOMRect;
    const container = document.createElement("div");
    container.className = "editor-scroll-container";
    const element = document.createElement("div");
    container.appendChild(element);
    parent.append(overlay, container);
    document.body.appendChild(parent);
    const e = open(element);
    const coords = vi.fn(() => ({ top: 524, bottom: 556, left: 0, right: 1 }));
    e.view.coordsAtPos = coords;
    const writes = vi.spyOn(overlay.style, "setProperty");
    flush();
    flush();
    coords.mockClear();
    writes.mockClear();
    return { e, coords, writes };
  };

  it("reads the caret's box once a frame, however many updates and scroll requests a key brings", () => {
    const { e, coords } = pane();
    e.commands.setTextSelection(2);
    e.chain().insertContent("あ").scrollIntoView().run();
    e.view.dispatch(e.state.tr.insertText("い").scrollIntoView());
    expect(coords).not.toHaveBeenCalled();
    flush();
    expect(coords).toHaveBeenCalledTimes(1);
  });

  it("writes the band to the overlay only when its height changes", () => {
    const { e, writes } = pane();
    e.commands.setTextSelection(2);
    flush();
    e.commands.insertContent("あ");
    flush();
    expect(writes).not.toHaveBeenCalled();
  });

  // The band marks the caret's line; a selection is not brought to it, so a
  // band left where it was would lie across some other line of the page.
  it("hides the band while a selection is made, also under a pressed pointer, and draws it at the caret again", () => {
    const { e, writes } = pane();
    const height = () => writes.mock.calls.filter(([name]) => name === "--typewriter-highlight-height").map(([, value]) => value);
    e.view.dom.dispatchEvent(new Event("dragstart"));
    e.commands.setTextSelection({ from: 1, to: 3 });
    flush();
    expect(height()).toEqual(["0px"]);
    window.dispatchEvent(new Event("dragend"));
    e.commands.setTextSelection(2);
    flush();
    expect(height()).toEqual(["0px", "128px"]);
  });

  describe("a caret moved while a smooth scroll runs", () => {
    // A click below the band but in sight starts a smooth scroll; then a
    // key moves the caret again while it runs.
    const clickThenKey = (keyTop: number) => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      const { e, coords } = pane();
      const container = document.querySelector<HTMLElement>(".editor-scroll-container")!;
      const smooth = vi.fn();
      container.scrollBy = smooth as typeof container.scrollBy;
      let top = 0;
      Object.defineProperty(container, "scrollTop", { get: () => top, set: (value: number) => void (top = value) });
      coords.mockReturnValue({ top: 824, bottom: 856, left: 0, right: 1 });
      e.commands.setTextSelection(2);
      flush();
      expect(smooth).toHaveBeenCalledTimes(1);
      coords.mockReturnValue({ top: keyTop, bottom: keyTop + 32, left: 0, right: 1 });
      e.commands.setTextSelection(e.state.doc.content.size - 1);
      flush();
      return { smooth, scrollTop: () => top };
    };
    afterEach(() => vi.useRealTimers());

    it("is aligned once that scroll is over when it stays in sight", () => {
      const { smooth, scrollTop } = clickThenKey(700);
      expect(smooth).toHaveBeenCalledTimes(1);
      vi.advanceTimersByTime(300);
      flush();
      expect(smooth).toHaveBeenCalledTimes(2);
      expect(smooth.mock.calls[1][0]).toEqual({ top: 192, behavior: "smooth" });
      expect(scrollTop()).toBe(0);
    });

    it("is brought back at once when the key sent it out of sight", () => {
      const { smooth, scrollTop } = clickThenKey(40524);
      expect(smooth).toHaveBeenCalledTimes(1);
      expect(scrollTop()).toBe(40000);
    });
  });

  it("asks for no frame while the band is off", () => {
    const { e, coords } = pane();
    projectStore.set(isTypewriterModeAtom, false);
    flush();
    e.commands.setTextSelection(2);
    e.commands.insertContent("あ");
    expect(frames).toHaveLength(0);
    expect(coords).not.toHaveBeenCalled();
  });
});

// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { projectStore } from "../../../base/state/stores";
import { editorExtensions } from "../../extensions";
import { isTypewriterModeAtom } from "../../pane/paneAtoms";
import { AutoCenter, autoCenterScroll, RESIZE_SETTLE_MS } from "./autoCenter";
import { TypewriterMode } from "./TypewriterMode";

describe("the re-centring rule after a resize", () => {
  const area = { top: 100, bottom: 600 };
  it.each([
    ["in the middle", 340, 360, false, 0],
    ["just inside the comfortable zone", 190, 210, false, 0],
    ["in the top margin", 170, 190, false, -170],
    ["in the bottom margin", 520, 540, false, 180],
    ["below the visible area", 900, 920, false, 560],
    ["above the visible area", -60, -40, false, -400],
    ["below, with the band on", 900, 920, true, 0],
    ["with no height", 900, 900, false, 0],
  ])("a caret %s", (_name, top, bottom, band, expected) => {
    expect(autoCenterScroll({ top, bottom }, area, band)).toBe(expected);
  });
});

describe("the editor after a window resize", () => {
  let editor: Editor | null = null;
  let scrollBy: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.useFakeTimers();
    // The band is on from the start; these cases switch it off first.
    projectStore.set(isTypewriterModeAtom, false);
    const container = document.createElement("div");
    container.className = "editor-scroll-container";
    container.getBoundingClientRect = () => ({ top: 0, bottom: 500, height: 500 }) as DOMRect;
    scrollBy = vi.fn();
    container.scrollBy = scrollBy as unknown as typeof container.scrollBy;
    const element = document.createElement("div");
    container.appendChild(element);
    document.body.appendChild(container);
    editor = new Editor({
      element,
      extensions: editorExtensions([TypewriterMode, AutoCenter]),
      content: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "本文" }] }] },
    });
    editor.view.coordsAtPos = () => ({ top: 880, bottom: 900, left: 0, right: 1 });
  });
  afterEach(() => {
    editor?.destroy();
    document.body.innerHTML = "";
    projectStore.set(isTypewriterModeAtom, true);
    vi.useRealTimers();
  });

  const resizeTwice = () => {
    window.dispatchEvent(new Event("resize"));
    vi.advanceTimersByTime(RESIZE_SETTLE_MS - 1);
    window.dispatchEvent(new Event("resize"));
  };

  it("re-centres once, when the resizing has settled, with the band off", () => {
    resizeTwice();
    vi.advanceTimersByTime(RESIZE_SETTLE_MS - 1);
    expect(scrollBy).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(scrollBy.mock.calls).toEqual([[{ top: 640, behavior: "smooth" }]]);
  });

  it("leaves the caret to the band while typewriter mode is on", () => {
    projectStore.set(isTypewriterModeAtom, true);
    resizeTwice();
    vi.advanceTimersByTime(RESIZE_SETTLE_MS);
    expect(scrollBy).not.toHaveBeenCalled();
  });

  it("does nothing for a selection or after the editor is gone", () => {
    editor!.commands.setTextSelection({ from: 1, to: 3 });
    resizeTwice();
    vi.advanceTimersByTime(RESIZE_SETTLE_MS);
    editor!.commands.setTextSelection(1);
    editor!.destroy();
    window.dispatchEvent(new Event("resize"));
    vi.advanceTimersByTime(RESIZE_SETTLE_MS);
    expect(scrollBy).not.toHaveBeenCalled();
  });

  it("lets the editor scroll the caret into view itself only while the band is off", () => {
    const ask = () => editor!.view.someProp("handleScrollToSelection", (f) => f(editor!.view));
    expect(ask()).toBeFalsy();
    projectStore.set(isTypewriterModeAtom, true);
    expect(ask()).toBe(true);
  });
});

// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { activeNodeParamsAtom, nodeSelectionCacheAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import { participantsRegistryAtom } from "../project/save";
import { EditorInstanceProvider, useEditorInstance } from "./EditorInstanceProvider";
import { isTypewriterModeAtom } from "./pane/paneAtoms";
import { restoredCaret, TiptapEditor } from "./TiptapEditor";

const content = { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "本文" }] }] };

let published: Editor | null = null;
function Spy() {
  published = useEditorInstance();
  return null;
}

function mount(readOnly = false, shown: typeof content = content) {
  const onUpdate = vi.fn();
  const onChange = vi.fn();
  const view = render(
    <EditorInstanceProvider>
      <TiptapEditor loadId="open-1" assetId="a1" content={shown} onUpdate={onUpdate} onChange={onChange} readOnly={readOnly} />
      <Spy />
    </EditorInstanceProvider>,
  );
  return { onUpdate, onChange, view, editor: () => published! };
}

const participant = () => projectStore.get(participantsRegistryAtom).get("SAVE")?.get("tiptap-a1");

describe("TiptapEditor", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    published = null;
  });

  it("leaves room above and below the text for the typewriter line only in typewriter mode", () => {
    const spaces = (view: ReturnType<typeof mount>["view"]) =>
      [...view.container.querySelectorAll(".tiptap-editor-container > [aria-hidden]")].map((el) => el.className);
    const plain = mount();
    expect(spaces(plain.view)).toEqual(["editor-typewriter-space", "editor-typewriter-space"]);
    act(() => projectStore.set(isTypewriterModeAtom, false));
    expect(spaces(plain.view)).toEqual(["editor-head-space", "editor-tail-space"]);
    act(() => projectStore.set(isTypewriterModeAtom, true));
    plain.view.unmount();
  });

  it("hands nothing over on load; a change arrives after a short pause, or while typing on within the bound", async () => {
    const { onUpdate, onChange, editor, view } = mount();
    const texts = () => onUpdate.mock.calls.map(([doc]) => doc.content[0].content[0].text);
    expect(onUpdate).not.toHaveBeenCalled();
    act(() => void editor().commands.insertContentAt(3, "の"));
    await act(() => vi.advanceTimersByTimeAsync(250));
    expect(onUpdate).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(texts()).toEqual(["本文の"]);
    // A key every 100 ms never pauses long enough; the bound hands over anyway.
    for (let i = 0; i < 8; i += 1) {
      act(() => void editor().commands.insertContentAt(4 + i, "字"));
      await act(() => vi.advanceTimersByTimeAsync(100));
    }
    expect(texts().length).toBe(2);
    expect(texts()[1].startsWith("本文の字字字字字字")).toBe(true);
    // The unsaved state is told on the first key after each hand-over, not on every key.
    expect(onChange).toHaveBeenCalledTimes(3);
    view.unmount();
  });

  it("a key leaves no work behind but the hand-over's timers and the band's frame", async () => {
    const { editor, view } = mount();
    await act(() => vi.runAllTimersAsync());
    // A focused view in this test DOM has ProseMirror read the selection back
    // after each change, on a timer of its own; that is the library's work.
    act(() => editor().view.dom.blur());
    await act(() => vi.runAllTimersAsync());
    // The hand-over's two timers and the typewriter band's one frame, which
    // a second key shares instead of adding its own.
    act(() => void editor().commands.insertContentAt(3, "の"));
    expect(vi.getTimerCount()).toBe(3);
    act(() => void editor().commands.insertContentAt(4, "の"));
    expect(vi.getTimerCount()).toBe(3);
    view.unmount();
  });

  it("a save hands the latest text over at once, and a read-only node takes no part", async () => {
    const { onUpdate, editor, view } = mount();
    act(() => void editor().commands.insertContentAt(3, "末"));
    await act(() => participant()!());
    expect(onUpdate.mock.calls.map(([doc]) => doc.content[0].content[0].text)).toEqual(["本文末"]);
    view.unmount();
    expect(participant()).toBeUndefined();

    const readOnly = mount(true);
    expect(participant()).toBeUndefined();
    expect(readOnly.editor().isEditable).toBe(false);
    readOnly.view.unmount();
  });

  it("keeps the caret for the next opening when the editor is left, not on every key", () => {
    projectStore.set(nodeSelectionCacheAtom, {});
    const first = mount();
    const before = projectStore.get(nodeSelectionCacheAtom);
    act(() => void first.editor().commands.insertContentAt(3, "の字"));
    act(() => void first.editor().commands.setTextSelection(2));
    expect(projectStore.get(nodeSelectionCacheAtom)).toBe(before);
    first.view.unmount();
    expect(projectStore.get(nodeSelectionCacheAtom)).toEqual({ a1: 2 });
    const again = mount();
    expect(again.editor().state.selection.from).toBe(2);
    again.view.unmount();
  });

  describe("the focus when a chapter opens", () => {
    // The binder row the chapter was opened from, and a field of the writer's
    // own that an opening must not take the keys from.
    let row: HTMLButtonElement;
    let field: HTMLInputElement;
    beforeEach(() => {
      row = document.body.appendChild(document.createElement("button"));
      field = document.body.appendChild(document.createElement("input"));
    });
    afterEach(() => {
      row.remove();
      field.remove();
    });
    const inText = (editor: Editor) => editor.view.dom.contains(document.activeElement);

    it("goes to the text, and is taken back from a row that takes it after", async () => {
      row.focus();
      const { editor, view } = mount();
      expect(inText(editor())).toBe(true);
      // A closing list or panel hands the focus back to the row it came from.
      row.focus();
      await act(() => vi.advanceTimersByTimeAsync(20));
      expect(inText(editor())).toBe(true);
      view.unmount();
    });

    // Long enough to be laid out only near the viewport.
    const long = {
      type: "doc",
      content: Array.from({ length: 30 }, () => ({ type: "paragraph", content: [{ type: "text", text: "長".repeat(400) }] })),
    };

    it.each([
      ["once its first frame is painted", async () => act(() => vi.advanceTimersByTimeAsync(100))],
      ["at once when a key is pressed before that frame", async () => void row.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }))],
      ["at once when a composition starts before that frame", async () => void row.dispatchEvent(new CompositionEvent("compositionstart", { bubbles: true }))],
    ])("goes to a long chapter's text %s", async (_when, before) => {
      row.focus();
      const { editor, view } = mount(false, long);
      expect(inText(editor())).toBe(false);
      await before();
      expect(inText(editor())).toBe(true);
      view.unmount();
    });

    it("stays in a text field the writer is typing into", async () => {
      field.focus();
      const { view } = mount();
      await act(() => vi.advanceTimersByTimeAsync(20));
      expect(document.activeElement).toBe(field);
      view.unmount();
    });
  });

  it.each([
    [undefined, 40, 1],
    [12, 40, 12],
    [80, 40, 1],
    [0, 40, 1],
  ])("a cached caret %s in a document of size %d goes to %d", (cached, size, caret) => {
    expect(restoredCaret(cached, size)).toBe(caret);
  });

  describe("a pending jump of the project search", () => {
    const chapter = {
      type: "doc",
      content: ["一の段", "二の段", "三の段に雨"].map((text, i) => ({ type: "paragraph", attrs: { id: `p${i + 1}` }, content: [{ type: "text", text }] })),
    };
    const caretParagraph = (editor: Editor) => editor.state.selection.$from.parent.attrs.id;
    // The opened editor has the focus, so a jump scrolls to the caret; this
    // test DOM lays nothing out and gives ranges no boxes.
    beforeEach(() => {
      Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
      Range.prototype.getBoundingClientRect = () => new DOMRect();
    });
    afterEach(() => {
      projectStore.set(activeNodeParamsAtom, null);
      // Leaving the editor keeps its caret for the next opening of the node.
      projectStore.set(nodeSelectionCacheAtom, {});
    });

    it("opens at the paragraph with the term marked, and is then done", () => {
      projectStore.set(activeNodeParamsAtom, { paragraphId: "p3", searchTerm: "雨" });
      const { editor, view } = mount(false, chapter);
      expect(caretParagraph(editor())).toBe("p3");
      expect(view.container.querySelector(".search-result")?.textContent).toBe("雨");
      expect(projectStore.get(activeNodeParamsAtom)).toBeNull();
      view.unmount();
    });

    it("jumps in the chapter already open, and leaves a jump for another chapter pending", () => {
      const { editor, view } = mount(false, chapter);
      expect(caretParagraph(editor())).toBe("p1");
      act(() => projectStore.set(activeNodeParamsAtom, { paragraphId: "elsewhere", searchTerm: "雨" }));
      expect(caretParagraph(editor())).toBe("p1");
      expect(projectStore.get(activeNodeParamsAtom)).toEqual({ paragraphId: "elsewhere", searchTerm: "雨" });
      act(() => projectStore.set(activeNodeParamsAtom, { paragraphId: "p2", searchTerm: "" }));
      expect(caretParagraph(editor())).toBe("p2");
      expect(projectStore.get(activeNodeParamsAtom)).toBeNull();
      view.unmount();
    });
  });
});

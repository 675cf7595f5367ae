// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { editorExtensions } from "../../extensions";
import { isActive, isEnabled, selectionKind, type CatalogItem } from "./catalog";
import { DerivedHub, sameInputs, toolInputs } from "./derivedHub";

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

const open = () => {
  editor = new Editor({
    element: document.createElement("div"),
    extensions: editorExtensions(),
    content: {
      type: "doc",
      content: [
        { type: "paragraph", content: [{ type: "text", text: "plain " }, { type: "text", text: "bold", marks: [{ type: "bold" }] }, { type: "text", text: " tail" }] },
        { type: "heading", attrs: { level: 2 }, content: [{ type: "text", text: "heading" }] },
      ],
    },
  });
  return editor;
};

// A hub whose readings run only when the test lets the frame pass.
const manual = (e: Editor) => {
  let due: (() => void)[] = [];
  const hub = new DerivedHub(e, (run) => void due.push(run));
  const pass = () => {
    const now = due;
    due = [];
    for (const run of now) run();
    return now.length;
  };
  return { hub, pass };
};

const inputs = (e: Editor) => toolInputs(e.state, e.isFocused, e.isEditable);

describe("what the tools read from", () => {
  // [what is done after placing the caret at 3, whether the tools must read again, how]
  it.each<[string, boolean, (e: Editor) => void]>([
    ["a letter typed in plain text", false, (e) => e.commands.insertContent("x")],
    ["the caret moved within plain text", false, (e) => e.commands.setTextSelection(4)],
    ["the caret moved into bold", true, (e) => e.commands.setTextSelection(9)],
    ["the caret moved into the heading", true, (e) => e.commands.setTextSelection(20)],
    ["a stored mark set", true, (e) => e.commands.toggleBold()],
    ["a text range selected", true, (e) => e.commands.setTextSelection({ from: 2, to: 5 })],
    ["the paragraph centred", true, (e) => e.commands.setTextAlign("center")],
  ])("%s: read again %s", (_name, readAgain, act) => {
    const e = open();
    e.commands.setTextSelection(3);
    // Undo already holds a step, so that typing does not change it.
    e.commands.insertContent("y");
    const before = inputs(e);
    act(e);
    expect(sameInputs(before, inputs(e))).toBe(!readAgain);
  });

  it("sees the first step into the history and the first undone one", () => {
    const e = open();
    e.commands.setTextSelection(3);
    const fresh = inputs(e);
    e.commands.insertContent("x");
    const typed = inputs(e);
    expect(sameInputs(fresh, typed)).toBe(false);
    e.commands.undo();
    expect(sameInputs(typed, inputs(e))).toBe(false);
  });
});

describe("the tools' readings", () => {
  const bold: CatalogItem = { id: "bold", when: { kind: "always" }, active: { kind: "mark", name: "bold" } } as unknown as CatalogItem;
  const undo: CatalogItem = { id: "undo", when: { kind: "always" }, enabled: { kind: "can", command: "undo" } } as unknown as CatalogItem;
  const reader = (e: Editor, item: CatalogItem) => () => ({ active: isActive(item, e), enabled: isEnabled(item, e, selectionKind(e)) });

  it("reads once a frame however many changes came, and tells only of a changed value", () => {
    const e = open();
    e.commands.setTextSelection(3);
    const { hub, pass } = manual(e);
    const slot = hub.slot(reader(e, bold));
    const heard: unknown[] = [];
    slot.subscribe(() => heard.push(slot.get()));
    for (const letter of "abc") e.commands.insertContent(letter);
    expect(heard).toEqual([]);
    expect(pass()).toBe(1);
    expect(heard).toEqual([]);
    e.commands.setTextSelection(12);
    pass();
    expect(heard).toEqual([{ active: true, enabled: true }]);
  });

  it.each<[string, (e: Editor) => void, { active: boolean; enabled: boolean }]>([
    ["typed", (e) => e.commands.insertContent("x"), { active: false, enabled: true }],
    ["typed and undone", (e) => e.chain().insertContent("x").run() && e.commands.undo(), { active: false, enabled: false }],
    ["pasted bold", (e) => e.commands.insertContent("<strong>z</strong>"), { active: true, enabled: true }],
  ])("follows undo's state and the marks after a change: %s", (_name, act, expected) => {
    const e = open();
    e.commands.setTextSelection(3);
    const { hub, pass } = manual(e);
    const slot = hub.slot(() => ({ active: isActive(bold, e), enabled: isEnabled(undo, e, selectionKind(e)) }));
    slot.subscribe(() => undefined);
    act(e);
    pass();
    expect(slot.get()).toEqual(expected);
  });

  it("reads nothing once the editor is gone", () => {
    const e = open();
    const { hub, pass } = manual(e);
    let reads = 0;
    hub.slot(() => ++reads).subscribe(() => undefined);
    const before = reads;
    e.commands.insertContent("x");
    e.destroy();
    pass();
    expect(reads).toBe(before);
    editor = null;
  });

  it("hears of a change made between the first reading and the subscription", () => {
    const e = open();
    e.commands.setTextSelection(3);
    const { hub } = manual(e);
    const slot = hub.slot(() => isActive(bold, e));
    e.commands.setTextSelection(10);
    slot.subscribe(() => undefined);
    expect(slot.get()).toBe(true);
  });
});

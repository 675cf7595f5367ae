// @vitest-environment jsdom
import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { editorWith, p, text } from "../../testEditor";
import type { CatalogItem, PlacedItem } from "../actions/catalog";
import { createLockCounter } from "./bubbleLock";
import { bubbleEligible, bubbleItemsFor, placeBubble } from "./bubbleRules";

const placed = (id: string, when: CatalogItem["when"]): PlacedItem => ({
  item: { id, groupId: "g", order: 1, labelKey: id, supported: true, placements: [], when, action: { kind: "chain", command: "toggleBold" }, icon: { kind: "textLabel" } },
  surface: "bubble",
  priority: 1,
});
const items = [placed("bold", { kind: "nonEmptyTextSelection" }), placed("caption", { kind: "nodeSelection", nodes: ["image"] }), placed("all", { kind: "always" })];

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

describe("when the bubble may show", () => {
  it("is not for a caret, is for a word, and shows only the image's items on an image", () => {
    editor = editorWith({ type: "doc", content: [p(text("吾輩は猫")), { type: "image", attrs: { assetId: "a" } }] });
    editor.commands.setTextSelection(2);
    expect(bubbleEligible(editor, items.slice(0, 2))).toBe(false);
    editor.commands.setTextSelection({ from: 1, to: 3 });
    expect(bubbleEligible(editor, items)).toBe(true);
    expect(bubbleItemsFor(editor, items).map((i) => i.item.id)).toEqual(["bold", "all"]);
    editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, 6)));
    expect(bubbleItemsFor(editor, items).map((i) => i.item.id)).toEqual(["caption", "all"]);
    editor.setEditable(false);
    expect(bubbleEligible(editor, items)).toBe(false);
  });

  it("is not for a range holding only an atom", () => {
    editor = editorWith({ type: "doc", content: [p(text("a"), { type: "gaiji", attrs: { value: "※" } }, text("b"))] });
    editor.commands.setTextSelection({ from: 2, to: 3 });
    expect(bubbleEligible(editor, items)).toBe(false);
  });
});

describe("placing the bubble", () => {
  const box = (left: number, top: number, width: number, height: number) => ({ left, top, width, height, right: left + width, bottom: top + height });
  const container = box(0, 100, 800, 600);
  it.each([
    ["above the word, centred", box(300, 400, 100, 20), { left: 250, top: 352 }],
    ["below the first line, which has no room above", box(300, 110, 100, 20), { left: 250, top: 138 }],
    ["below, kept 8 px inside the bottom", box(300, 130, 100, 540), { left: 250, top: 652 }],
    ["kept inside the left edge", box(0, 400, 20, 20), { left: 8, top: 352 }],
    ["hidden when the word scrolled away", box(300, 50, 100, 20), null],
    ["hidden without a box", box(0, 0, 0, 0), null],
  ])("%s", (_name, reference, expected) => {
    expect(placeBubble(reference, { width: 200, height: 40 }, container)).toEqual(expected);
  });
});

describe("locks", () => {
  it("counts acquisitions, releases each once and never below zero", () => {
    const counts: number[] = [];
    const focus = vi.fn();
    const lock = createLockCounter((n) => counts.push(n), focus);
    const a = lock.acquire();
    const b = lock.acquire();
    a();
    a();
    b();
    expect(counts).toEqual([1, 2, 1, 0]);
    expect(focus).toHaveBeenCalledTimes(2);
  });
});

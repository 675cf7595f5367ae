// @vitest-environment jsdom
import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Log } from "../../../base/logging/logger";
import { editorWith, p, text } from "../../testEditor";
import { applyValue, chainFor, currentValue, groupRuns, isActive, isEnabled, placedItems, runChain, selectionKind, whenHolds, type Catalog, type CatalogItem, type SelectionKind } from "./catalog";

const item = (id: string, groupId: string, order: number, over: Partial<CatalogItem> = {}): CatalogItem => ({
  id,
  groupId,
  order,
  labelKey: `menu.${id}`,
  supported: true,
  placements: [{ surface: "toolbar", priority: 10 }],
  when: { kind: "always" },
  action: { kind: "chain", command: "toggleBold" },
  icon: { kind: "textLabel" },
  ...over,
});

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

describe("placed items", () => {
  const catalog: Catalog = {
    groups: [
      { id: "style", order: 50 },
      { id: "view", order: 10 },
    ],
    items: [
      item("bold", "style", 10, { placements: [{ surface: "toolbar", priority: 10 }, { surface: "bubble", priority: 60 }] }),
      item("zeta", "style", 20),
      item("alpha", "style", 20),
      item("early", "style", 20, { placements: [{ surface: "toolbar", priority: 5 }] }),
      item("lost", "nowhere", 1),
      item("undo", "view", 10),
      item("hidden", "view", 5, { supported: false, placements: [{ surface: "toolbar", priority: 1 }, { surface: "bubble", priority: 1 }] }),
    ],
  };

  it("sorts by group order, item order, priority, then id, and leaves out unsupported items", () => {
    expect(placedItems(catalog, "toolbar").map((p) => p.item.id)).toEqual(["undo", "bold", "early", "alpha", "zeta", "lost"]);
    expect(placedItems(catalog, "bubble").map((p) => `${p.item.id}:${p.priority}`)).toEqual(["bold:60"]);
  });

  it("groups consecutive items of one group", () => {
    expect(groupRuns(placedItems(catalog, "toolbar")).map((run) => run.map((p) => p.item.id))).toEqual([["undo"], ["bold", "early", "alpha", "zeta"], ["lost"]]);
  });
});

describe("when, enabled and active", () => {
  const image: SelectionKind = { kind: "nodeSelection", node: "image" };
  it.each([
    [{ kind: "always" }, { kind: "empty" }, true],
    [{ kind: "always" }, image, true],
    [{ kind: "nonEmptyTextSelection" }, { kind: "textSelection" }, true],
    [{ kind: "nonEmptyTextSelection" }, { kind: "empty" }, false],
    [{ kind: "nonEmptyTextSelection" }, image, false],
    [{ kind: "nodeSelection", nodes: ["image"] }, image, true],
    [{ kind: "nodeSelection", nodes: ["video"] }, image, false],
    [{ kind: "nodeSelection" }, image, false],
    [{ kind: "nodeSelection", nodes: ["image"] }, { kind: "textSelection" }, false],
  ] as const)("%j holds for %j: %s", (rule, selection, expected) => {
    expect(whenHolds(rule as never, selection as SelectionKind)).toBe(expected);
  });

  it("reads the selection kind", () => {
    editor = editorWith({ type: "doc", content: [p(text("abc")), { type: "image", attrs: { assetId: "a1" } }] });
    editor.commands.setTextSelection(2);
    expect(selectionKind(editor)).toEqual({ kind: "empty" });
    editor.commands.setTextSelection({ from: 1, to: 3 });
    expect(selectionKind(editor)).toEqual({ kind: "textSelection" });
    editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, 5)));
    expect(selectionKind(editor)).toEqual({ kind: "nodeSelection", node: "image" });
  });

  it("disables undo and redo by the history and everything without an editor", () => {
    editor = editorWith({ type: "doc", content: [p(text("abc"))] });
    const undo = item("undo", "view", 10, { enabled: { kind: "can", command: "undo" } });
    const redo = item("redo", "view", 20, { enabled: { kind: "can", command: "redo" } });
    const empty: SelectionKind = { kind: "empty" };
    expect([isEnabled(undo, editor, empty), isEnabled(redo, editor, empty)]).toEqual([false, false]);
    editor.chain().setTextSelection(4).insertContent("d").run();
    expect([isEnabled(undo, editor, empty), isEnabled(redo, editor, empty)]).toEqual([true, false]);
    editor.commands.undo();
    expect(isEnabled(redo, editor, empty)).toBe(true);
    expect(isEnabled(item("bold", "style", 1), null, empty)).toBe(false);
    expect(isEnabled(item("bold", "style", 1, { when: { kind: "nonEmptyTextSelection" } }), editor, empty)).toBe(false);
  });

  it("is active by mark, node attributes and alignment", () => {
    editor = editorWith({ type: "doc", content: [{ type: "paragraph", attrs: { textAlign: "center" }, content: [text("ab", [{ type: "bold" }]), text("cd")] }] });
    editor.commands.setTextSelection({ from: 1, to: 2 });
    const bold = item("bold", "style", 1, { active: { kind: "mark", name: "bold" } });
    const center = item("c", "align", 1, { active: { kind: "attr", attrs: { textAlign: "center" } } });
    const right = item("r", "align", 1, { active: { kind: "attr", attrs: { textAlign: "right" } } });
    expect([isActive(bold, editor), isActive(center, editor), isActive(right, editor), isActive(item("x", "a", 1), editor)]).toEqual([true, true, false, false]);
    editor.commands.setTextSelection({ from: 4, to: 5 });
    expect(isActive(bold, editor)).toBe(false);
  });
});

describe("carrying out items", () => {
  it.each(["undo", "redo", "unsetAllMarks", "toggleBold", "toggleItalic", "toggleUnderline", "toggleEmphasis", "toggleSideLine", "toggleSideline", "toggleBox", "setRule", "setHorizontalRule", "setTextAlign:right"])(
    "accepts %s",
    (command) => expect(chainFor(command)).not.toBeNull(),
  );

  it.each(["deleteSelection", "setContent", "toString", "__proto__", "clearContent"])("refuses %s with a warning and no change", (command) => {
    editor = editorWith({ type: "doc", content: [p(text("abc"))] });
    const warn = vi.spyOn(Log, "warn").mockImplementation(() => undefined);
    editor.commands.selectAll();
    expect(runChain(editor, command)).toBe(false);
    expect(warn).toHaveBeenCalledWith("AppInfo", `[EditorActions] unknown chain command: ${command}`);
    expect(editor.getText()).toBe("abc");
    warn.mockRestore();
  });

  it("runs an accepted chain on the selection", () => {
    editor = editorWith({ type: "doc", content: [p(text("abc"))] });
    editor.commands.setTextSelection({ from: 1, to: 3 });
    runChain(editor, "toggleEmphasis");
    runChain(editor, "setTextAlign:right");
    expect(editor.getJSON().content?.[0]).toMatchObject({ attrs: { textAlign: "right" }, content: [text("ab", [{ type: "emphasis" }]), text("c")] });
  });

  it.each([
    ["font_size", "level", "2", 2],
    ["font_size", "level", "", undefined],
    ["font_size", "level", "huge", 3],
  ])("sets %s.%s to %j", (mark, attr, value, expected) => {
    editor = editorWith({ type: "doc", content: [p(text("abc", [{ type: "font_size", attrs: { level: 3 } }]))] });
    editor.commands.setTextSelection({ from: 1, to: 4 });
    applyValue(editor, mark, attr, value);
    const level = editor.getAttributes("font_size").level;
    expect(level ?? undefined).toBe(expected);
  });

  it("sets and removes colours, typefaces and other marks, and reads them back", () => {
    editor = editorWith({ type: "doc", content: [p(text("abc"))] });
    editor.commands.setTextSelection({ from: 1, to: 4 });
    applyValue(editor, "color", "color", "#dc2626");
    applyValue(editor, "background_color", "color", "#ffffff");
    applyValue(editor, "font_family", "family", "serif");
    expect([currentValue(editor, "color", "color"), currentValue(editor, "background_color", "color"), currentValue(editor, "font_family", "family")]).toEqual(["#dc2626", "#ffffff", "serif"]);
    applyValue(editor, "color", "color", "");
    applyValue(editor, "font_family", "family", "");
    expect([currentValue(editor, "color", "color"), currentValue(editor, "font_family", "family")]).toEqual(["", ""]);
    expect(currentValue(null, "color", "color")).toBe("");
  });
});

// @vitest-environment jsdom
import { DndContext } from "@dnd-kit/core";
import { SortableContext } from "@dnd-kit/sortable";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../base/i18n";
import { BinderRow, rowLabels, type RowHandlers } from "./BinderRow";
import type { TreeEntry } from "./model/types";

const entry = (over: Partial<TreeEntry> = {}): TreeEntry => ({
  id: "n1",
  assetId: "a1",
  title: "Old title",
  asset_type: "text",
  link_type: "primary",
  parentId: null,
  depth: 0,
  hasChildren: false,
  isCollapsed: false,
  export_state: "wip",
  ...over,
});

function renderRow(row: TreeEntry, handlers: Partial<RowHandlers> = {}) {
  const all: RowHandlers = { onSelect: vi.fn(), onRename: vi.fn(), ...handlers };
  render(
    <DndContext>
      <SortableContext items={[row.id]}>
        <BinderRow entry={row} labels={rowLabels(i18n.t)} prevDepth={-1} nextDepth={-1} isActive={false} isDragging={false} indicator={null} {...all} />
      </SortableContext>
    </DndContext>,
  );
  return all;
}

const openField = () => {
  fireEvent.doubleClick(screen.getByTestId("row-label"));
  return screen.getByTestId("rename-field") as HTMLInputElement;
};

afterEach(cleanup);

describe("renaming a row in place", () => {
  it("focuses the field with its text selected as it appears, before any timer runs", () => {
    vi.useFakeTimers();
    try {
      renderRow(entry());
      const field = openField();
      expect(document.activeElement).toBe(field);
      expect([field.selectionStart, field.selectionEnd]).toEqual([0, "Old title".length]);
    } finally {
      vi.useRealTimers();
    }
  });

  type Step = (field: HTMLInputElement) => void;
  const type = (text: string): Step => (field) => fireEvent.change(field, { target: { value: text } });
  const key = (name: string, init: KeyboardEventInit = {}): Step => (field) => fireEvent.keyDown(field, { key: name, ...init });
  const compose: Step = (field) => fireEvent.compositionStart(field);
  const composed: Step = (field) => fireEvent.compositionEnd(field);
  const leave: Step = (field) => fireEvent.blur(field);

  it.each<[string, Step[], string[], boolean]>([
    ["Enter commits the trimmed text", [type("  New  "), key("Enter")], ["New"], false],
    ["leaving the field commits", [type("New"), leave], ["New"], false],
    ["an empty title is accepted", [type("   "), key("Enter")], [""], false],
    ["an unchanged title (after trimming) sends nothing", [type(" Old title "), key("Enter")], [], false],
    ["Escape cancels", [type("New"), key("Escape")], [], false],
    ["Enter while composing does nothing", [type("しょう"), compose, key("Enter")], [], true],
    ["Enter reported with key code 229 does nothing", [type("しょう"), key("Enter", { keyCode: 229 })], [], true],
    ["Escape while composing does nothing", [type("しょう"), compose, key("Escape")], [], true],
    ["Enter after the composition ends commits", [type("章"), compose, composed, key("Enter")], ["章"], false],
  ])("%s", (_, steps, titles, stillOpen) => {
    const handlers = renderRow(entry());
    const field = openField();
    act(() => steps.forEach((step) => step(field)));
    expect(vi.mocked(handlers.onRename!).mock.calls.map((call) => call[1])).toEqual(titles);
    expect(screen.queryByTestId("rename-field") !== null).toBe(stillOpen);
  });

  it.each([
    ["a search fragment", entry({ asset_type: "paragraph_fragment" })],
    ["a dimmed row", entry({ isDimmed: true })],
  ])("never opens on %s", (_, row) => {
    renderRow(row);
    fireEvent.doubleClick(screen.getByTestId("row-label"));
    expect(screen.queryByTestId("rename-field")).toBeNull();
  });
});

describe("the row's controls", () => {
  it.each([0, 1, 3])("at depth %i the collapse toggle and the export-state button do not overlap, and the toggle ends before the content", (depth) => {
    renderRow(entry({ depth, hasChildren: true }));
    const state = screen.getByTestId("export-state");
    const toggle = screen.getByTestId("collapse-toggle");
    const left = (element: HTMLElement) => parseFloat(element.style.left);
    expect(left(toggle)).toBeGreaterThanOrEqual(left(state) + 16);
    expect(left(toggle) + 16).toBeLessThanOrEqual(depth * 24 + 40);
  });
});

describe("a row whose asset is gone", () => {
  it.each([
    ["ja", "素材が見つかりません"],
    ["en", "Asset not found"],
  ])("says so in %s", async (language, text) => {
    await i18n.changeLanguage(language);
    renderRow(entry({ title: "", asset_type: "", isMissing: true }));
    expect(screen.getByTestId("row-label").textContent).toBe(text);
    await i18n.changeLanguage("ja");
  });
});

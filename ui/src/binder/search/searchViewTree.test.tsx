// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BinderTree } from "../BinderTree";
import type { RowList, TreeEntry } from "../model/types";
import { WINDOW_FROM } from "../useRowWindow";
import { buildSearchView } from "./searchView";

afterEach(cleanup);

const chapter = (i: number): TreeEntry => ({
  id: `n${i}`,
  assetId: `a${i}`,
  title: `第${i + 1}章`,
  asset_type: "text",
  link_type: "primary",
  parentId: null,
  depth: 0,
  hasChildren: false,
  isCollapsed: false,
  export_state: "wip",
});

describe("a common word's search view in the tree", () => {
  it("makes only the rows the window mounts, each the row at its place", () => {
    const chapters = Array.from({ length: 2000 }, (_, i) => chapter(i));
    // Ten paragraphs in every chapter but each fifth.
    const results = chapters
      .filter((_, i) => i % 5 !== 0)
      .map((c) => ({ node_id: c.assetId as string, title: "", fragments: Array.from({ length: 10 }, (_, k) => ({ text: `雪${k}`, paragraph_id: `${c.id}-p${k}` })) }));
    const view = buildSearchView(chapters, "雪", results);
    expect(view.length).toBe(2000 + 1600 * 10);
    const made: number[] = [];
    const counted: RowList = { length: view.length, at: (i) => (made.push(i), view.at(i)) };
    const scroller = { current: document.createElement("div") };
    render(<BinderTree bindId="b" rows={counted} activeNodeId={null} handlers={{ onSelect: vi.fn(), onRename: vi.fn() }} scroller={scroller} onReorder={vi.fn()} />);
    // The window from the top: the dimmed first chapter, the second and its paragraphs.
    const shown = screen.getAllByTestId("binder-row");
    expect(shown[0].getAttribute("data-node-id")).toBe("n0");
    expect(shown.length).toBeGreaterThan(10);
    expect(new Set(made).size).toBeLessThan(WINDOW_FROM);
    // The first chapter has no paragraph: dimmed, then the second with its ten.
    expect(view.at(0)).toMatchObject({ id: "n0", isDimmed: true });
    expect(view.at(1)).toMatchObject({ id: "n1", isDimmed: false });
    expect(view.at(11)).toMatchObject({ id: "n1-fragment-9", paragraphId: "n1-p9", parentId: "n1" });
    // Far down: chapter 1999 (not a fifth) ends the view with its last paragraph.
    expect(view.at(view.length - 1)).toMatchObject({ id: "n1999-fragment-9", title: "雪9" });
    expect(view.at(view.length - 11)).toMatchObject({ id: "n1999" });
  });
});

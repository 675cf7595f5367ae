import { describe, expect, it, vi } from "vitest";
import type { SearchResult } from "../../shell/commandTypes";
import { flattenBind } from "../model/tree";
import { bindOf } from "../model/testBinds";
import { rowIndex, type RowList, type TreeEntry } from "../model/types";
import { buildSearchView, splitAtMatch } from "./searchView";

const bind = bindOf("b", [["root", "ch", "0|1:"], ["ch", "s1", "0|1:"], ["root", "other", "0|2:"]]);
const assets = {
  "a-ch": { title: "Chapter One" },
  "a-s1": { title: "Opening" },
  "a-other": { title: "Elsewhere" },
};
const rows = flattenBind(bind, assets, new Set());
const list = (view: RowList) => Array.from({ length: view.length }, (_, i) => view.at(i) as TreeEntry);
const shape = (view: RowList) =>
  list(view).map((r) => `${r.id}@${r.depth}${r.isDimmed ? " dim" : ""}${r.asset_type === "paragraph_fragment" ? ` "${r.title}" <${r.parentId}>` : ""}`);

describe("the search view", () => {
  it.each([
    { name: "a blank term shows the plain tree", term: "   ", results: [], want: null },
    {
      name: "a title match stays bright without paragraph rows",
      term: "chapter",
      results: [],
      want: ["ch@0", "s1@1 dim", "other@0 dim"],
    },
    {
      name: "each matching paragraph is a row under its node, counted from 0",
      term: "雪",
      results: [{ node_id: "a-s1", title: "Opening", fragments: ["雪a", "雪b", "雪c"].map((text, i) => ({ text, paragraph_id: `p${i}` })) }],
      want: ["ch@0 dim", "s1@1", 's1-fragment-0@2 "雪a" <s1>', 's1-fragment-1@2 "雪b" <s1>', 's1-fragment-2@2 "雪c" <s1>', "other@0 dim"],
    },
    {
      name: "a reply listing the node under its own id is found too",
      term: "x",
      results: [{ node_id: "other", title: "", fragments: [{ text: "x", paragraph_id: null }] }],
      want: ["ch@0 dim", "s1@1 dim", "other@0", 'other-fragment-0@1 "x" <other>'],
    },
    {
      name: "with no results (a failed search) only title matches stay bright",
      term: "else",
      results: [],
      want: ["ch@0 dim", "s1@1 dim", "other@0"],
    },
    {
      name: "before the count only the rows asked first are marked; the others show as in the tree",
      term: "雪",
      results: [{ node_id: "a-s1", title: "Opening", fragments: [{ text: "雪a", paragraph_id: "p0" }] }],
      known: new Set(["a-ch", "s1"]),
      want: ["ch@0 dim", "s1@1", 's1-fragment-0@2 "雪a" <s1>', "other@0"],
    },
  ])("$name", ({ term, results, want, known }: { term: string; results: SearchResult[]; want: string[] | null; known?: ReadonlySet<string> }) => {
    const view = buildSearchView(rows, term, results, known);
    if (want === null) expect(view).toBe(rows);
    else expect(shape(view)).toEqual(want);
  });

  it("gives each position the same row whatever order the rows are asked in, and nothing past its ends", () => {
    const results = [
      { node_id: "a-ch", title: "", fragments: ["雪1", "雪2"].map((text) => ({ text, paragraph_id: null })) },
      { node_id: "a-other", title: "", fragments: ["雪3", "雪4", "雪5"].map((text, i) => ({ text, paragraph_id: `q${i}` })) },
    ];
    const forward = buildSearchView(rows, "雪", results);
    const backward = buildSearchView(rows, "雪", results);
    const backwards = Array.from({ length: backward.length }, (_, i) => backward.at(backward.length - 1 - i)).reverse();
    expect(backwards.map((r) => r?.id)).toEqual(["ch", "ch-fragment-0", "ch-fragment-1", "s1", "other", "other-fragment-0", "other-fragment-1", "other-fragment-2"]);
    expect(list(forward)).toEqual(backwards);
    expect(forward.at(5)).toBe(forward.at(5));
    expect(backwards[6]).toMatchObject({ title: "雪4", paragraphId: "q1", parentId: "other", depth: 1 });
    for (const outside of [-1, forward.length, 2.5]) expect(forward.at(outside)).toBeUndefined();
  });

  it("finds a row's position from its id without making the rows before it", () => {
    const results = [
      { node_id: "a-ch", title: "", fragments: ["雪1", "雪2"].map((text) => ({ text, paragraph_id: null })) },
      { node_id: "a-other", title: "", fragments: ["雪3", "雪4", "雪5"].map((text) => ({ text, paragraph_id: null })) },
    ];
    const view = buildSearchView(rows, "雪", results);
    const made = vi.spyOn(view, "at");
    const ids = ["ch", "ch-fragment-1", "s1", "other-fragment-2", "other", "ch-fragment-2", "ch-fragment-01", "s1-fragment-0", "nowhere", "other-fragment-x"];
    const found = ids.map((id) => rowIndex(view, id));
    expect(made).not.toHaveBeenCalled();
    made.mockRestore();
    // Every position the walk over every row gives, and -1 where it finds none.
    expect(found).toEqual(ids.map((id) => list(view).findIndex((r) => r.id === id)));
    expect(found).toEqual([0, 2, 3, 7, 4, -1, -1, -1, -1, -1]);
  });

  it("keeps the paragraph id for jumping to it", () => {
    const view = buildSearchView(rows, "q", [{ node_id: "a-ch", title: "", fragments: [{ text: "q", paragraph_id: "p9" }] }]);
    expect(view.at(1)).toMatchObject({ id: "ch-fragment-0", assetId: null, paragraphId: "p9", data_model: "paragraph", hasChildren: false });
  });
});

describe("a paragraph row's text around its match", () => {
  it.each([
    ["...春はあけぼの。やうやう白くなりゆく", "白く", { before: "...春はあけぼの。やうやう", match: "白く", after: "なりゆく" }],
    ["The Snow fell", "snow", { before: "The ", match: "Snow", after: " fell" }],
    ["雪", "雪", { before: "", match: "雪", after: "" }],
    ["雨", "雪", null],
    ["雨", "  ", null],
  ])("%s split at %s", (text, term, want) => {
    expect(splitAtMatch(text, term)).toEqual(want);
  });

  it("carries the term on every paragraph row", () => {
    const view = buildSearchView(rows, " 雪 ", [{ node_id: "a-s1", title: "Opening", fragments: [{ text: "雪a", paragraph_id: "p0" }] }]);
    expect(list(view).find((r) => r.asset_type === "paragraph_fragment")?.matchTerm).toBe("雪");
  });
});

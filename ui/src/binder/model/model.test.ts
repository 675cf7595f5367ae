import { describe, expect, it } from "vitest";
import { nextExportState, normalizeBindNodes, normalizeExportState, recalculatePrimaryAssetIds } from "./bindShape";
import { flattenBind, orphanCount, reuseEntries } from "./tree";
import { bindOf } from "./testBinds";

describe("export states", () => {
  it.each([
    ["outline", "candidate"],
    ["candidate", "wip"],
    ["wip", "ready"],
    ["ready", "exclude"],
    ["exclude", "outline"],
    ["final", "ready"],
    [null, "ready"],
  ])("%s steps to %s", (from, to) => expect(nextExportState(from)).toBe(to));

  it.each([["final"], [undefined], [""], [3]])("%s reads as wip", (v) => expect(normalizeExportState(v)).toBe("wip"));
});

describe("bind normalisation", () => {
  it("returns the very same bind when nothing changes", () => {
    const bind = bindOf("b", [["root", "x", "0|h00000:"]]);
    expect(normalizeBindNodes(bind)).toBe(bind);
  });

  it("makes every node primary with a known state, leaving the input alone", () => {
    const bind = bindOf("b", [["root", "x", "0|h00000:"], ["root", "y", "0|h00001:"]]);
    bind.nodes.x = { ...bind.nodes.x, link_type: "reference", export_state: "final" };
    const out = normalizeBindNodes(bind);
    expect(out).not.toBe(bind);
    expect(out.nodes.x).toEqual({ id: "x", asset_id: "a-x", link_type: "primary", export_state: "wip" });
    expect(out.nodes.y).toBe(bind.nodes.y);
    expect(bind.nodes.x.link_type).toBe("reference");
  });

  it("lists each non-empty primary asset once, in the order of the nodes", () => {
    const bind = bindOf("b", [], ["p", "q", "r", "s"]);
    bind.nodes.q.asset_id = "a-p";
    bind.nodes.r.asset_id = null;
    bind.primary_asset_ids = ["stale"];
    expect(recalculatePrimaryAssetIds(bind).primary_asset_ids).toEqual(["a-p", "a-s"]);
  });
});

describe("flattening", () => {
  const assets = { "a-x": { title: "X", asset_type: "toc", updated_at: "1" } };
  const ids = (rows: { id: string; depth: number }[]) => rows.map((r) => `${r.id}@${r.depth}`).join(" ");

  it.each([
    {
      name: "orders siblings by rank, depth first",
      edges: [["root", "b", "0|h00002:"], ["root", "a", "0|h00001:"], ["a", "c", "0|h00000:"]] as [string, string, string][],
      want: "a@0 c@1 b@0",
    },
    {
      name: "compares ranks by code units",
      edges: [["root", "lower", "0|a:"], ["root", "upper", "0|B:"]] as [string, string, string][],
      want: "upper@0 lower@0",
    },
    {
      name: "keeps the edge order for equal ranks",
      edges: [["root", "q", "0|h:"], ["root", "p", "0|h:"]] as [string, string, string][],
      want: "q@0 p@0",
    },
    {
      name: "lists a child named twice once, under the parent reached first",
      edges: [["root", "a", "0|1:"], ["root", "b", "0|2:"], ["b", "c", "0|1:"], ["a", "c", "0|1:"]] as [string, string, string][],
      want: "a@0 c@1 b@0",
    },
    {
      name: "survives a cycle",
      edges: [["root", "a", "0|1:"], ["a", "b", "0|1:"], ["b", "a", "0|1:"]] as [string, string, string][],
      want: "a@0 b@1",
    },
  ])("$name", ({ edges, want }) => expect(ids(flattenBind(bindOf("b", edges), {}, new Set()))).toBe(want));

  it("hides a missing node's subtree but counts it visited", () => {
    const bind = bindOf("b", [["root", "gone", "0|1:"], ["gone", "kid", "0|1:"], ["root", "z", "0|2:"], ["z", "gone", "0|1:"]]);
    delete bind.nodes.gone;
    expect(ids(flattenBind(bind, {}, new Set()))).toBe("z@0");
  });

  it("shows a collapsed node with its children flag and none of its descendants", () => {
    const bind = bindOf("b", [["root", "x", "0|1:"], ["x", "y", "0|1:"], ["y", "z", "0|1:"]]);
    const rows = flattenBind(bind, assets, new Set(["x"]));
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ id: "x", title: "X", asset_type: "toc", hasChildren: true, isCollapsed: true, parentId: null });
  });

  it("gives rows without an asset record empty titles and types", () => {
    const [row] = flattenBind(bindOf("b", [["root", "n", "0|1:"]]), {}, new Set());
    expect(row).toMatchObject({ title: "", asset_type: "", export_state: "wip" });
  });

  it("flattens a bind without edges to nothing and counts all its nodes as orphans", () => {
    const bind = bindOf("b", [], ["p", "q", "r"]);
    expect(flattenBind(bind, {}, new Set())).toEqual([]);
    expect(orphanCount(bind)).toBe(3);
    expect(orphanCount(null)).toBe(0);
  });

  it("keeps the previous list when only a creation time changed", () => {
    const bind = bindOf("b", [["root", "x", "0|1:"], ["root", "y", "0|2:"]]);
    const first = flattenBind(bind, { "a-x": { title: "X", created_at: "1" } }, new Set());
    const second = flattenBind(bind, { "a-x": { title: "X", created_at: "2" } }, new Set());
    expect(reuseEntries(first, second)).toBe(first);
    const retitled = reuseEntries(first, flattenBind(bind, { "a-x": { title: "X2" } }, new Set()));
    expect(retitled).not.toBe(first);
    expect(retitled[1]).toBe(first[1]);
    expect(retitled[0].title).toBe("X2");
  });
});

describe("a row whose asset is gone", () => {
  const bind = bindOf("b", [["root", "x", "0|1:"], ["root", "y", "0|2:"]]);
  it("is marked missing once the records are known, and only then", () => {
    const rows = flattenBind(bind, { "a-x": { title: "表紙", asset_type: "image" } }, new Set());
    expect(rows.map((r) => [r.id, r.isMissing === true])).toEqual([["x", false], ["y", true]]);
    expect(flattenBind(bind, {}, new Set()).some((r) => r.isMissing)).toBe(false);
  });
  it("redraws when its asset disappears", () => {
    const before = flattenBind(bind, { "a-x": { title: "表紙" }, "a-y": { title: "挿絵" } }, new Set());
    const after = reuseEntries(before, flattenBind(bind, { "a-x": { title: "表紙" }, "a-z": {} }, new Set()));
    expect(after[1]).not.toBe(before[1]);
    expect(after[1].isMissing).toBe(true);
  });
});

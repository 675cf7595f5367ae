import { describe, expect, it } from "vitest";
import { bindIntoTrash, moveBetweenBinds, nodesUsingAsset, repairStructure, restoreVersion, trashGroup, trashSelf, unreferencedDocuments } from "./edits";
import { flattenBind } from "./tree";
import { bindOf } from "./testBinds";
import { emptyTrash, type ProjectBind } from "./types";

const outline = (bind: ProjectBind) =>
  flattenBind(bind, {}, new Set())
    .map((r) => `${"  ".repeat(r.depth)}${r.id}`)
    .join("\n");
const edge = (bind: ProjectBind, child: string) => bind.edges.find((e) => e.child === child)!;

describe("sending to the trash", () => {
  it("puts the children of a node sent alone between its old neighbours, in their order", () => {
    const bind = bindOf("b", [
      ["root", "prev", "0|100000:"],
      ["root", "n", "0|150000:"],
      ["root", "next", "0|200000:"],
      ["n", "k1", "0|h00000:"],
      ["n", "k2", "0|h00001:"],
    ]);
    const { bind: out, trash } = trashSelf(bind, emptyTrash(), "n");
    expect(outline(out)).toBe("prev\nk1\nk2\nnext");
    for (const k of ["k1", "k2"]) {
      expect(edge(out, k).rank > "0|100000:" && edge(out, k).rank < "0|200000:").toBe(true);
    }
    expect(outline(trash)).toBe("n");
    expect(out.nodes.n).toBeUndefined();
    expect(trash.primary_asset_ids).toEqual(["a-n"]);
  });

  it("gives the children of the last node the middle rank and the next", () => {
    const bind = bindOf("b", [["root", "n", "0|h00000:"], ["n", "k1", "0|a:"], ["n", "k2", "0|b:"]]);
    const { bind: out } = trashSelf(bind, emptyTrash(), "n");
    expect([edge(out, "k1").rank, edge(out, "k2").rank]).toEqual(["0|h00000:", "0|h00001:"]);
  });

  it("places children before the next sibling, smallest first, when none is before", () => {
    const bind = bindOf("b", [["root", "n", "0|a:"], ["root", "next", "0|h00005:"], ["n", "k1", "0|1:"], ["n", "k2", "0|2:"]]);
    expect(outline(trashSelf(bind, emptyTrash(), "n").bind)).toBe("k1\nk2\nnext");
  });

  it("keeps a group's inner structure and lands it after the trash's last entry", () => {
    const trash = bindOf("trush", [["root", "old", "0|h00003:"]]);
    trash.id = "trush";
    const bind = bindOf("b", [["root", "g", "0|1:"], ["g", "c1", "0|1:"], ["c1", "c2", "0|1:"], ["root", "keep", "0|2:"]]);
    const { bind: out, trash: after, removed } = trashGroup(bind, trash, "g");
    expect(outline(out)).toBe("keep");
    expect(outline(after)).toBe("old\ng\n  c1\n    c2");
    expect(edge(after, "g").rank).toBe("0|h00004:");
    expect(removed.sort()).toEqual(["c1", "c2", "g"]);
  });
});

describe("moving between binds", () => {
  it("refuses to move a node inside itself, changing nothing", () => {
    const bind = bindOf("b", [["root", "a", "0|1:"], ["a", "b", "0|1:"]]);
    const copy = structuredClone(bind);
    expect(() => moveBetweenBinds("a", bind, bind, { parentId: "b", logicalOverId: null, isMovingDown: true })).toThrow(
      "Cannot move a node inside itself.",
    );
    expect(bind).toEqual(copy);
  });

  it("brings a subtree from the trash to the end of a bind's top level", () => {
    const trash = bindOf("trush", [["root", "t", "0|1:"], ["t", "u", "0|1:"]]);
    const bind = bindOf("b", [["root", "x", "0|h00000:"]]);
    const { source, target } = moveBetweenBinds("t", trash, bind, { parentId: "root", logicalOverId: null, isMovingDown: true });
    expect(outline(target)).toBe("x\nt\n  u");
    expect(Object.keys(source.nodes)).toEqual([]);
    expect(target.nodes.t.asset_id).toBe("a-t");
  });

  it("places the node before the following row's ancestor that is a child of the new parent", () => {
    const source = bindOf("s", [["root", "m", "0|1:"]]);
    const target = bindOf("t", [["root", "p", "0|1:"], ["p", "q", "0|1:"], ["root", "r", "0|2:"]]);
    const { target: out } = moveBetweenBinds("m", source, target, { parentId: "root", logicalOverId: "q", isMovingDown: false });
    expect(outline(out)).toBe("m\np\n  q\nr");
  });

  it("reorders within one bind", () => {
    const bind = bindOf("b", [["root", "a", "0|1:"], ["root", "b", "0|2:"], ["root", "c", "0|3:"]]);
    const { source, target } = moveBetweenBinds("c", bind, bind, { parentId: "a", logicalOverId: "b", isMovingDown: false });
    expect(source).toBe(target);
    expect(outline(source)).toBe("a\n  c\nb");
  });
});

describe("repair", () => {
  it("leaves a whole bind alone", () => {
    expect(repairStructure(bindOf("b", [["root", "a", "0|1:"]]))).toBeNull();
  });

  it("hangs unreachable nodes after the top level in distinct successive ranks, in the order of the nodes", () => {
    const bind = bindOf("b", [["root", "a", "0|h00000:"], ["ghost", "l1", "0|1:"], ["l1", "l2", "0|1:"]], ["l3"]);
    const out = repairStructure(bind)!;
    expect(out.repaired).toEqual(["l1", "l2", "l3"]);
    expect(outline(out.bind)).toBe("a\nl1\nl2\nl3");
    expect(Object.keys(out.bind.nodes).sort()).toEqual(["a", "l1", "l2", "l3"]);
  });
});

describe("undo", () => {
  it("keeps a node added since and leaves a trashed node in the trash", () => {
    const before = bindOf("b", [["root", "a", "0|1:"], ["root", "b", "0|2:"], ["root", "c", "0|3:"]]);
    // Since then: c moved to the front, "new" added, b sent to the trash.
    const current = bindOf("b", [["root", "c", "0|0:"], ["root", "a", "0|1:"], ["root", "new", "0|4:"]]);
    const trash = bindOf("trush", [["root", "b", "0|1:"]]);
    const out = restoreVersion(current, before, trash);
    expect(outline(out)).toBe("a\nc\nnew");
    expect(out.nodes.b).toBeUndefined();
  });

  it("rehangs the children of a node trashed alone since", () => {
    const before = bindOf("b", [["root", "p", "0|1:"], ["p", "k", "0|1:"]]);
    const current = bindOf("b", [["root", "k", "0|1:"]]);
    const trash = bindOf("trush", [["root", "p", "0|1:"]]);
    expect(outline(restoreVersion(current, before, trash))).toBe("k");
  });
});

describe("deleting binds and emptying the trash", () => {
  it("moves a deleted bind's nodes into the trash with its structure", () => {
    const trash = bindOf("trush", [["root", "old", "0|h00000:"]]);
    const bind = bindOf("b", [["root", "a", "0|1:"], ["a", "b", "0|1:"], ["root", "c", "0|2:"]]);
    expect(outline(bindIntoTrash(bind, trash))).toBe("old\na\n  b\nc");
  });

  it("deletes only documents no bind names, never media", () => {
    const assets = {
      text1: { kind: "composite" },
      text2: { kind: "composite" },
      pic: { kind: "blob", asset_type: "image" },
    };
    const other = bindOf("b", []);
    other.nodes.x = { id: "x", asset_id: "text2", link_type: "primary", export_state: "wip" };
    expect(unreferencedDocuments(["text1", "text2", "pic", "text1"], [other, emptyTrash()], assets)).toEqual(["text1"]);
  });
});

describe("the nodes an asset's deletion would leave without it", () => {
  it("counts every bind's nodes that show it, but not the trash's", () => {
    const a = bindOf("a", [["root", "x", "0|1:"], ["x", "y", "0|2:"]]);
    const b = bindOf("b", [["root", "z", "0|1:"]]);
    b.nodes.z = { ...b.nodes.z, asset_id: "a-x" };
    const trash = { ...emptyTrash(), nodes: { t: { id: "t", asset_id: "a-x", link_type: "primary", export_state: "wip" } } };
    expect(nodesUsingAsset([a, b, trash], "a-x")).toBe(2);
    expect(nodesUsingAsset([a, b, trash], "a-q")).toBe(0);
  });
});

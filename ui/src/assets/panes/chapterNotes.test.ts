import { describe, expect, it } from "vitest";
import { collectChapterNotes } from "./chapterNotes";

const node = (id: string) => ({ id, asset_id: `a-${id}` });
const edge = (parent: string, child: string, rank: string) => ({ parent, child, rank });

describe("a chapter's note cards", () => {
  const assets = {
    "a-ch": { asset_type: "toc", meta: { subtype: "chapter" } },
    "a-t1": { asset_type: "text" },
    "a-t1a": { asset_type: "text" },
    "a-t1b": { asset_type: "cjk" },
    "a-sub": { asset_type: "toc", meta: { subtype: "section" } },
    "a-subtext": { asset_type: "text" },
    "a-img": { asset_type: "image" },
    "a-imgchild": { asset_type: "text" },
    "a-pdf": { asset_type: "pdf" },
  };

  it("a text node with two text children and a sub-chapter: three cards, text node first", () => {
    const bind = {
      nodes: Object.fromEntries(["ch", "t1", "t1a", "t1b", "sub", "subtext"].map((id) => [id, node(id)])),
      // Given out of rank order on purpose.
      edges: [edge("ch", "sub", "c"), edge("t1", "t1b", "b"), edge("ch", "t1", "a"), edge("t1", "t1a", "a"), edge("sub", "subtext", "a")],
    };
    expect(collectChapterNotes(bind, "ch", assets)).toEqual(["a-t1", "a-t1a", "a-t1b"]);
  });

  it("pictures are skipped with what lies below them; other media are taken", () => {
    const bind = {
      nodes: Object.fromEntries(["ch", "img", "imgchild", "pdf"].map((id) => [id, node(id)])),
      edges: [edge("ch", "img", "a"), edge("img", "imgchild", "a"), edge("ch", "pdf", "b")],
    };
    expect(collectChapterNotes(bind, "ch", assets)).toEqual(["a-pdf"]);
  });

  it("only picture children give no cards; nodes without entry or record are skipped", () => {
    const bind = {
      nodes: { ch: node("ch"), img: node("img"), ghost: { id: "ghost", asset_id: "a-none" } },
      edges: [edge("ch", "img", "a"), edge("ch", "ghost", "b"), edge("ch", "nowhere", "c")],
    };
    expect(collectChapterNotes(bind, "ch", assets)).toEqual([]);
  });
});

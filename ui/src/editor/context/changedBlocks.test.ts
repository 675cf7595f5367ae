import { describe, expect, it } from "vitest";
import { changedBlocks, documentBlocks } from "./changedBlocks";

const block = (text: string) => ({ type: "paragraph", content: [{ type: "text", text }] });

describe("the blocks a save sends", () => {
  const [a, b, c, d, e] = ["一", "二", "三", "四", "五"].map(block);
  const before = [a, b, c, d, e];
  const typed = block("二あ");
  const split = [block("二"), block("あ")];
  it.each([
    ["nothing changed", before, [[0, 5]]],
    ["typing inside a block", [a, typed, c, d, e], [[0, 1], typed, [2, 5]]],
    ["splitting a block", [a, ...split, c, d, e], [[0, 1], split[0], split[1], [2, 5]]],
    ["joining two blocks", [a, typed, d, e], [[0, 1], typed, [3, 5]]],
    ["deleting at the start", [b, c, d, e], [[1, 5]]],
    ["deleting in the middle", [a, b, d, e], [[0, 2], [3, 5]]],
    ["deleting at the end", [a, b, c, d], [[0, 4]]],
    ["moving a block", [a, d, b, c, e], [[0, 1], [3, 4], [1, 3], [4, 5]]],
    ["an equal block made anew", [a, block("二"), c, d, e], [[0, 1], block("二"), [2, 5]]],
    ["every block new", [typed], [typed]],
    ["an empty document", [], []],
  ])("%s", (_name, after, expected) => {
    const changes = changedBlocks(before, after);
    expect(changes).toEqual(expected);
    // Each new block goes as the very object, not a copy.
    for (const change of changes) if (!Array.isArray(change)) expect(after).toContain(change);
    // The changes make the new document of the old one's blocks.
    const rebuilt = changes.flatMap((change) => (Array.isArray(change) ? before.slice(change[0], change[1]) : [change]));
    expect(rebuilt).toEqual(after);
  });

  it.each([
    ["a plain document", { type: "doc", content: [a] }, [a]],
    ["a document without blocks", { type: "doc" }, []],
    ["a document with members of its own", { type: "doc", attrs: {}, content: [a] }, null],
    ["a document of the core's own form", { type: "root", data: [] }, null],
    ["a block that is not an object", { type: "doc", content: [a, "二"] }, null],
  ])("only %s goes block by block", (_name, document, expected) => {
    expect(documentBlocks(document)).toEqual(expected);
  });
});

import { describe, expect, it } from "vitest";
import { computeDropProjection, type ProjectionRow } from "./dropProjection";

const H = 34;
const row = (id: string, depth: number, isCollapsed = false): ProjectionRow => ({ id, depth, isCollapsed });
const at = (index: number, left = 0, dy = 0) => ({ left, top: index * H + dy, height: H });

describe("computeDropProjection", () => {
  const flat = [row("a", 0), row("b", 0), row("c", 0), row("d", 0)];

  it.each([
    {
      name: "straight down one row keeps the depth and lands before the row below",
      rows: flat, active: 0, over: 2, dragged: at(1, 0, 10), prev: null,
      want: { depth: 0, parentId: "root", logicalOverId: "c", isMovingDown: false, visualTargetId: "c", drawAtBottom: false },
    },
    {
      name: "one step right nests under the row above",
      rows: flat, active: 2, over: 1, dragged: at(1, 24, 10), prev: null,
      want: { depth: 1, parentId: "b", logicalOverId: "d" },
    },
    {
      name: "0.45 steps right after 0.7 keeps the deeper depth",
      rows: flat, active: 2, over: 1, dragged: at(1, 0.45 * 24, 10), prev: 1,
      want: { depth: 1, parentId: "b" },
    },
    {
      name: "0.45 steps at the start of a drag changes nothing",
      rows: flat, active: 2, over: 1, dragged: at(1, 0.45 * 24, 10), prev: null,
      want: { depth: 0, parentId: "root" },
    },
    {
      name: "a collapsed row above cannot take the node",
      rows: [row("a", 0), row("b", 0, true), row("c", 0)], active: 2, over: 1, dragged: at(1, 48, 10), prev: null,
      want: { depth: 0, maxDepth: 0, parentId: "root" },
    },
    {
      name: "above a row of depth 2 the depth is at least 1",
      rows: [row("a", 0), row("b", 1), row("c", 2), row("d", 0)], active: 3, over: 2, dragged: at(2, -48, -10), prev: null,
      want: { depth: 1, parentId: "a", logicalOverId: "c" },
    },
    {
      name: "past the end follows nothing, indicator under the last row",
      rows: flat, active: 0, over: 3, dragged: at(3, 0, 10), prev: null,
      want: { logicalOverId: null, isMovingDown: true, visualTargetId: "d", drawAtBottom: true },
    },
    {
      name: "over itself the indicator moves to the row before",
      rows: flat, active: 2, over: 2, dragged: at(2, 0, -5), prev: null,
      want: { logicalOverId: "d", visualTargetId: "b", drawAtBottom: true },
    },
    {
      name: "dropped in place, a row with sections stays before the row after them, not before its own section",
      rows: [row("a", 0), row("b", 0), row("b1", 1), row("b2", 1), row("c", 0)], active: 1, over: 1, dragged: at(1), prev: null,
      want: { logicalOverId: "c", parentId: "root", depth: 0, visualTargetId: "a", drawAtBottom: true },
    },
    {
      name: "over its own section a row still lands in place",
      rows: [row("a", 0), row("b", 0), row("b1", 1), row("c", 0)], active: 1, over: 2, dragged: at(2, 0, -10), prev: null,
      want: { logicalOverId: "c", parentId: "root", depth: 0 },
    },
    {
      name: "the first row with sections, dropped in place, shows the line above the row after them",
      rows: [row("a", 0), row("a1", 1), row("b", 0)], active: 0, over: 0, dragged: at(0), prev: null,
      want: { logicalOverId: "b", visualTargetId: "b", drawAtBottom: false },
    },
    {
      name: "a row from another column (index -1) is placed like any other",
      rows: flat, active: -1, over: 0, dragged: at(0, 0, -10), prev: null,
      want: { logicalOverId: "a", visualTargetId: "a", drawAtBottom: false, depth: 0 },
    },
  ])("$name", ({ rows, active, over, dragged, prev, want }) => {
    const depth = active >= 0 ? rows[active].depth : 0;
    expect(computeDropProjection(rows, active, over, dragged, at(over), depth, prev)).toMatchObject(want);
  });

  it("gives no projection when nothing is under the pointer", () => {
    expect(computeDropProjection(flat, 0, -1, at(0), at(0), 0, null)).toBeNull();
  });
});

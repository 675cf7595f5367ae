import type { KeyboardCoordinateGetter } from "@dnd-kit/core";
import { describe, expect, it, vi } from "vitest";
import { treeKeyboardCoordinates } from "./BinderTree";

vi.mock("@dnd-kit/sortable", async (importOriginal) => ({
  ...(await importOriginal<object>()),
  // The next row down, as the sortable list finds it: at the rows' left.
  sortableKeyboardCoordinates: () => ({ x: 10, y: 134 }),
}));

type Args = Parameters<KeyboardCoordinateGetter>[1];
const key = (code: string) => ({ code, preventDefault: () => undefined }) as KeyboardEvent;
const args = (left: number) =>
  ({
    currentCoordinates: { x: left, y: 100 },
    context: { active: { rect: { current: { initial: { left: 10 } } } }, collisionRect: { left } },
  }) as unknown as Args;

describe("a keyboard drag", () => {
  it.each([
    ["ArrowRight", 10, { x: 34, y: 100 }],
    ["ArrowLeft", 34, { x: 10, y: 100 }],
  ])("%s moves the row one depth step", (code, left, want) => {
    expect(treeKeyboardCoordinates(key(code), args(left))).toEqual(want);
  });

  it("keeps the depth chosen so far when it moves to the next row", () => {
    expect(treeKeyboardCoordinates(key("ArrowDown"), args(34))).toEqual({ x: 34, y: 134 });
  });
});

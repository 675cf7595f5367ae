import { describe, expect, it } from "vitest";
import { visibleRange } from "./useRowWindow";

describe("the mounted rows of a tall tree", () => {
  it.each([
    { name: "the top", top: 0, height: 340, count: 5000, want: { start: 0, end: 19 } },
    { name: "the middle", top: 34 * 1000, height: 340, count: 5000, want: { start: 992, end: 1019 } },
    { name: "the end never passes the last row", top: 34 * 4995, height: 340, count: 5000, want: { start: 4987, end: 5000 } },
    { name: "a short tree", top: 0, height: 900, count: 3, want: { start: 0, end: 3 } },
  ])("$name", ({ top, height, count, want }) => expect(visibleRange(top, height, count)).toEqual(want));
});

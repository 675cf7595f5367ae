import { describe, expect, it } from "vitest";
import { taglineMoves } from "./taglineMoves";

describe("the tagline's moves between its arrangements", () => {
  it.each([
    ["物語を書く夜", "夜を書く物語", [4, 5, 1, 2, 3, 0]],
    ["ああい", "いああ", [1, 2, 0]],
    ["abc", "abc", [0, 1, 2]],
    ["abc", "abd", null],
    ["abc", "ab", null],
  ])("%s → %s", (first, second, moves) => expect(taglineMoves(first, second)).toEqual(moves));
});

import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { compareRanks, rankAfter, rankBefore, rankBetween } from "./ranks";

// The same table the core's rank tests read.
const table = JSON.parse(readFileSync(resolve(__dirname, "../../../../tests/fixtures/rank_cases.json"), "utf8")) as {
  after: [string | null, string][];
  before: [string | null, string][];
  between: [string, string, string][];
};

describe("ranks", () => {
  it.each(table.after)("after %s is %s", (input, out) => expect(rankAfter(input)).toBe(out));
  it.each(table.before)("before %s is %s", (input, out) => expect(rankBefore(input)).toBe(out));
  it.each(table.between)("between %s and %s is %s", (a, b, out) => expect(rankBetween(a, b)).toBe(out));

  it("orders by code units, not by locale", () => {
    // A locale-aware comparison puts "0|A" after "0|a"; the core's bytes do not.
    expect(compareRanks("0|A:", "0|a:")).toBeLessThan(0);
    expect(compareRanks("0|h00001:", "0|h00001m:")).toBeLessThan(0);
    expect(["0|b:", "0|B:", "0|a:"].sort(compareRanks)).toEqual(["0|B:", "0|a:", "0|b:"]);
  });

  it("always finds a rank strictly between distinct neighbours", () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const ranks = ["0|h00000:"];
    while (ranks.length < 400) {
      const x = ranks[Math.floor(random() * ranks.length)];
      const y = ranks[Math.floor(random() * ranks.length)];
      const pick = Math.floor(random() * 3);
      ranks.push(pick === 0 ? rankAfter(x) : pick === 1 ? rankBefore(x) : x < y ? rankBetween(x, y) : rankBetween(y, x));
    }
    for (let i = 0; i < 2000; i += 1) {
      let a = ranks[Math.floor(random() * ranks.length)];
      let b = ranks[Math.floor(random() * ranks.length)];
      if (a === b) continue;
      if (b < a) [a, b] = [b, a];
      const mid = rankBetween(a, b);
      expect(a < mid && mid < b, `${a} ${b} -> ${mid}`).toBe(true);
    }
  });
});

import { describe, expect, it } from "vitest";
import { monthlyOf, newestOnly, type DailyRow } from "./statsApi";

const day = (date: string, keys: number, minutes: number, flow = 0): DailyRow => ({
  date,
  key_count: keys,
  work_minutes: minutes,
  flow_seconds: flow,
  stress_seconds: 0,
  thinking_seconds: 0,
  normal_seconds: 0,
});

describe("statistics call module", () => {
  it("sums daily rows per month in their order", () => {
    const months = monthlyOf([day("2024-12-30", 5, 1, 10), day("2024-12-31", 7, 2, 5), day("2025-01-03", 3, 1)]);
    expect(months.map((m) => [m.month, m.key_count, m.work_minutes, m.flow_seconds])).toEqual([
      ["2024-12", 12, 3, 15],
      ["2025-01", 3, 1, 0],
    ]);
  });

  it("a missing second count adds nothing", () => {
    const row = { ...day("2025-01-01", 1, 1), flow_seconds: undefined } as unknown as DailyRow;
    expect(monthlyOf([row, day("2025-01-02", 1, 1, 4)])[0].flow_seconds).toBe(4);
  });

  it("an older reply arriving last is dropped", () => {
    const requests = newestOnly();
    const older = requests.take();
    const newer = requests.take();
    expect([newer(), older()]).toEqual([true, false]);
    requests.cancel();
    expect(newer()).toBe(false);
  });
});

import { describe, expect, it } from "vitest";
import { i18n } from "../../base/i18n";
import type { O1Row } from "../panel/statsApi";
import { barsOf, bucketO1, carousel, choose, deeper, displayLabel, emptyBar, fill, shallower, summaryOf, template, yearsOf } from "./bars";
import { axisLabel, barAt, geometry, isDrag, labelShown, roundedRect, segments, summaryDuration, tooltipDuration } from "./geometry";

const ja = i18n.getFixedT("ja");
const en = i18n.getFixedT("en");

const o1 = (timestamp: number, flow: number, thinking = 0, stress = 0): O1Row => ({
  project_id: "p",
  timestamp,
  o1_state: "x",
  active_minutes: 1,
  flow_depth_index: flow,
  thinking_index: thinking,
  stress_index: stress,
});

describe("chart geometry", () => {
  it.each([
    [12, [0, 1, 2, 3, 11]],
    [14, [0, 13]],
    [24, [0, 2, 22]],
    [30, [0, 28]],
    [31, [0, 5, 30]],
    [60, [0, 5, 10, 55]],
  ])("%i bars label exactly %j among the first/last", (n, shownSome) => {
    const shown = Array.from({ length: n }, (_, i) => i).filter((i) => labelShown(i, n));
    for (const i of shownSome) expect(shown).toContain(i);
    expect(shown.length).toBe(n <= 14 ? n : n <= 30 ? Math.ceil(n / 2) : Math.ceil(n / 5));
  });

  it.each([
    [999, "999"],
    [1000, "1.0k"],
    [1500, "1.5k"],
    [12_345, "12k"],
    [0.4, "0"],
  ])("value %d on the axis reads %s", (v, text) => expect(axisLabel(v, "k")).toBe(text));

  it("spreads bars over the plot, wider than the view only when scrolling", () => {
    const fixed = geometry(24, 600, false);
    expect([fixed.plotWidth, fixed.pitch, fixed.x(0), fixed.x(23)]).toEqual([520, 496 / 23, 12, 508]);
    expect(geometry(60, 600, true).plotWidth).toBe(1920);
    expect(geometry(1, 600, true).pitch).toBe(496);
    expect(geometry(200, 600, false).barWidth).toBe(4);
  });

  it.each([
    [11, 10, 24, 0],
    [33, 10, 24, 2],
    [0, 10, 24, null],
    [250, 10, 24, null],
  ])("pointer at %i with pitch %i over %i bars is bar %s", (x, pitch, n, index) => expect(barAt(x, pitch, n)).toBe(index));

  it.each([
    [3, false],
    [4, false],
    [10, true],
    [-10, true],
  ])("a press travelling %i px is a drag: %s", (travel, drag) => expect(isDrag(travel)).toBe(drag));

  it("stacks stress, thinking, flow from the baseline; a stateless bar is normal at full height", () => {
    const bar = { ...emptyBar("x"), keyCount: 50, stress_seconds: 10, thinking_seconds: 30, flow_seconds: 60 };
    const stack = segments(bar, 100);
    expect(stack.map((s) => [s.kind, s.height])).toEqual([
      ["stress", 9.4],
      ["thinking", 28.2],
      ["flow", 56.4],
    ].map(([k, h]) => [k, expect.closeTo(h as number, 6)]));
    expect(stack[0].y + stack[0].height).toBe(204);
    expect(segments({ ...emptyBar("y"), keyCount: 100, normal_seconds: 50 }, 100)).toEqual([{ kind: "normal", y: 16, height: 188 }]);
    expect(segments({ ...emptyBar("z"), keyCount: 0, flow_seconds: 5 }, 100)).toEqual([]);
  });

  it("rounds a segment's corners by at most half its size", () => {
    expect(roundedRect(10, 20, 6, 30)).toBe("M110,200h40a10,10 0 0 1 10,10v280a10,10 0 0 1 -10,10h-40a10,10 0 0 1 -10,-10v-280a10,10 0 0 1 10,-10z");
    expect(roundedRect(0, 0, 4, 1)).toContain("a5,5");
    // Snapped to tenths, in whole numbers: a stacked segment meets the next
    // one exactly, whatever the fractions.
    expect(roundedRect(1 / 3, 2 / 3, 7.123456, 10.98765)).toBe("M13,7h52a10,10 0 0 1 10,10v90a10,10 0 0 1 -10,10h-52a10,10 0 0 1 -10,-10v-90a10,10 0 0 1 10,-10z");
  });

  it.each([
    [65, "1分5秒", "1分5秒", "1m5s", "1m5s"],
    [3600, "1時間0分0秒", "1時間0分", "1h0m0s", "1h0m"],
    [60, "1分0秒", "1分", "1m0s", "1m"],
    [59, "59秒", "59秒", "59s", "59s"],
    [0, "0秒", "0秒", "0s", "0s"],
    [3661, "1時間1分1秒", "1時間1分1秒", "1h1m1s", "1h1m1s"],
  ])("%i s reads %s in the tooltip and %s in the summary (%s, %s in English)", (s, tip, summary, enTip, enSummary) => {
    expect([tooltipDuration(s, ja), summaryDuration(s, ja)]).toEqual([tip, summary]);
    expect([tooltipDuration(s, en), summaryDuration(s, en)]).toEqual([enTip, enSummary]);
  });
});

describe("history bars", () => {
  const now = new Date(2025, 5, 15);
  it.each([
    [{ level: "year" as const }, 6, "2020", "2025"],
    [{ level: "month" as const, year: 2024 }, 12, "2024-01", "2024-12"],
    [{ level: "day" as const, year: 2024, month: 2 }, 29, "2024-02-01", "2024-02-29"],
    [{ level: "day" as const, year: 2025, month: 2 }, 28, "2025-02-01", "2025-02-28"],
    [{ level: "hour" as const, year: 2025, month: 1, day: 1 }, 24, "00", "23"],
    [{ level: "minute" as const, year: 2025, month: 1, day: 1, hour: 9 }, 60, "00", "59"],
  ])("template of %j has %i labels from %s to %s", (drill, n, first, last) => {
    const labels = template(drill, now);
    expect([labels.length, labels[0], labels.at(-1)]).toEqual([n, first, last]);
  });

  it("a level missing its fields has no bars", () => expect(template({ level: "day", year: 2025 }, now)).toEqual([]));

  it("fills gaps with zero bars and drops rows off the template", () => {
    const bars = barsOf("hour", [{ hour: 9, key_count: 40, work_minutes: 3, flow_seconds: 0, stress_seconds: 0, thinking_seconds: 0, normal_seconds: 0 }], []);
    const filled = fill(template({ level: "hour", year: 2025, month: 1, day: 1 }, now), [...bars, { ...emptyBar("99"), keyCount: 5 }]);
    expect(filled.length).toBe(24);
    expect(filled.filter((b) => b.keyCount > 0).map((b) => [b.label, b.keyCount, b.workMinutes])).toEqual([["09", 40, 3]]);
  });

  it("minute bars count a writing minute when keys were pressed", () => {
    const row = (minute: number, keys: number) => ({ minute, key_count: keys, flow_seconds: 0, stress_seconds: 0, thinking_seconds: 0, normal_seconds: 0 });
    expect(barsOf("minute", [row(1, 3), row(2, 0)], []).map((b) => [b.label, b.workMinutes])).toEqual([["01", 1], ["02", 0]]);
  });

  it("averages timeline indices per period, and keeps the latest row per minute", () => {
    const t = (h: number, m = 0) => new Date(2025, 0, 3, h, m).getTime();
    expect(bucketO1([o1(t(9), 10, 20), o1(t(9, 30), 30, 0, 6), o1(t(14), 50)], "hour")).toEqual(
      new Map([
        ["09", { flow_depth_idx: 20, thinking_idx: 10, stress_idx: 3 }],
        ["14", { flow_depth_idx: 50, thinking_idx: 0, stress_idx: 0 }],
      ]),
    );
    expect(bucketO1([o1(t(9, 5), 10), o1(t(10, 5), 70)], "minute").get("05")?.flow_depth_idx).toBe(70);
  });

  it("sums months into years", () => {
    const m = (month: string, keys: number) => ({ month, key_count: keys, work_minutes: 1, flow_seconds: 1, stress_seconds: 0, thinking_seconds: 0, normal_seconds: 0 });
    expect(yearsOf([m("2024-11", 3), m("2024-12", 4), m("2025-01", 5)]).map((y) => [y.month, y.key_count, y.work_minutes])).toEqual([
      ["2024", 7, 2],
      ["2025", 5, 1],
    ]);
  });

  it("summarises totals and averages only the bars that carry indices", () => {
    const s = summaryOf([
      { ...emptyBar("a"), keyCount: 600, workMinutes: 0, flow_seconds: 5, flow_depth_idx: 40 },
      { ...emptyBar("b"), keyCount: 10, thinking_seconds: 7, flow_depth_idx: 60, stress_idx: 10 },
      emptyBar("c"),
    ]);
    expect(s).toEqual({ totalKeys: 610, totalMinutes: 0, flow: 5, thinking: 7, stress: 0, flowDepth: 50, thinkingIdx: 0, stressIdx: 5 });
  });

  it.each([
    ["year", "2024", "2024", "2024"],
    ["month", "2024-03", "3月", "Mar"],
    ["month", "2024-12", "12月", "Dec"],
    ["day", "2024-03-07", "7日", "7d"],
    ["hour", "09", "9時", "9hr"],
    ["minute", "05", "05分", "05m"],
  ] as const)("a %s bar %s is shown as %s, in English %s", (level, key, label, english) => {
    expect(displayLabel(level, key, ja)).toBe(label);
    expect(displayLabel(level, key, en)).toBe(english);
  });

  it("drills year → minute by period keys and back up keeping the shallower fields", () => {
    let d = deeper({ level: "year" }, "2024");
    expect(d).toEqual({ level: "month", year: 2024 });
    d = deeper(d, "2024-12");
    d = deeper(d, "2024-12-31");
    d = deeper(d, "09");
    expect(d).toEqual({ level: "minute", year: 2024, month: 12, day: 31, hour: 9 });
    expect(deeper(d, "05")).toBe(d);
    expect(shallower(d)).toEqual({ level: "hour", year: 2024, month: 12, day: 31 });
    expect(shallower(shallower(shallower(shallower(d))))).toEqual({ level: "year" });
  });

  it("the month carousel of 2025 offers 2020-2026 with 2025 current; choosing February gives its days", () => {
    const c = carousel({ level: "month", year: 2025 }, new Date(2025, 5, 1))!;
    expect([c.items[0], c.items.at(-1), c.items[c.current]]).toEqual([2020, 2026, 2025]);
    const feb = choose({ level: "day", year: 2024, month: 7 }, 1);
    expect(template(feb, now).length).toBe(29);
    expect(carousel({ level: "hour", year: 2025, month: 2, day: 3 }, now)!.items.length).toBe(28);
    expect(carousel({ level: "hour" }, now)!.items.length).toBe(31);
  });
});

import type { DailyRow, HourlyRow, MinuteRow, MonthlyRow, O1Row } from "../panel/statsApi";

// The history's bars, from the core's rows, and the drill-down between
// levels.

export type Level = "year" | "month" | "day" | "hour" | "minute";
export const LEVELS: readonly Level[] = ["year", "month", "day", "hour", "minute"];

export interface Bar {
  label: string;
  keyCount: number;
  workMinutes: number;
  flow_seconds: number;
  thinking_seconds: number;
  stress_seconds: number;
  normal_seconds: number;
  flow_depth_idx: number;
  thinking_idx: number;
  stress_idx: number;
}

export interface Drill {
  level: Level;
  year?: number;
  month?: number;
  day?: number;
  hour?: number;
}

const two = (n: number) => String(n).padStart(2, "0");

export const emptyBar = (label: string): Bar => ({
  label,
  keyCount: 0,
  workMinutes: 0,
  flow_seconds: 0,
  thinking_seconds: 0,
  stress_seconds: 0,
  normal_seconds: 0,
  flow_depth_idx: 0,
  thinking_idx: 0,
  stress_idx: 0,
});

export const daysInMonth = (year: number, month: number) => new Date(year, month, 0).getDate();

// The period's labels in order: every one gets a bar, data or not.
export function template(drill: Drill, now: Date): string[] {
  const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
  switch (drill.level) {
    case "year":
      return range(2020, now.getFullYear()).map(String);
    case "month":
      return drill.year === undefined ? [] : range(1, 12).map((m) => `${drill.year}-${two(m)}`);
    case "day":
      if (drill.year === undefined || drill.month === undefined) return [];
      return range(1, daysInMonth(drill.year, drill.month)).map((d) => `${drill.year}-${two(drill.month!)}-${two(d)}`);
    case "hour":
      return range(0, 23).map(two);
    case "minute":
      return range(0, 59).map(two);
  }
}

// Fetched bars laid on the template; bars off the template are dropped.
export function fill(labels: string[], bars: Bar[]): Bar[] {
  const byLabel = new Map(bars.map((bar) => [bar.label, bar]));
  return labels.map((label) => byLabel.get(label) ?? emptyBar(label));
}

interface Bucket {
  rows: number;
  flow: number;
  thinking: number;
  stress: number;
}
export type Indices = Pick<Bar, "flow_depth_idx" | "thinking_idx" | "stress_idx">;

export function o1Key(timestamp: number, level: Level): string {
  const d = new Date(timestamp);
  const ym = `${d.getFullYear()}-${two(d.getMonth() + 1)}`;
  switch (level) {
    case "year":
      return String(d.getFullYear());
    case "month":
      return ym;
    case "day":
      return `${ym}-${two(d.getDate())}`;
    case "hour":
      return two(d.getHours());
    case "minute":
      return two(d.getMinutes());
  }
}

// The timeline's index averages per bar key; at the minute level each
// minute's latest row stands as it is.
export function bucketO1(rows: O1Row[], level: Level): Map<string, Indices> {
  const out = new Map<string, Indices>();
  if (level === "minute") {
    for (const row of rows) {
      out.set(o1Key(row.timestamp, level), {
        flow_depth_idx: row.flow_depth_index ?? 0,
        thinking_idx: row.thinking_index ?? 0,
        stress_idx: row.stress_index ?? 0,
      });
    }
    return out;
  }
  const buckets = new Map<string, Bucket>();
  for (const row of rows) {
    const key = o1Key(row.timestamp, level);
    const b = buckets.get(key) ?? { rows: 0, flow: 0, thinking: 0, stress: 0 };
    b.rows++;
    b.flow += row.flow_depth_index ?? 0;
    b.thinking += row.thinking_index ?? 0;
    b.stress += row.stress_index ?? 0;
    buckets.set(key, b);
  }
  for (const [key, b] of buckets) {
    out.set(key, { flow_depth_idx: b.flow / b.rows, thinking_idx: b.thinking / b.rows, stress_idx: b.stress / b.rows });
  }
  return out;
}

type Row = (DailyRow | HourlyRow | MonthlyRow | MinuteRow) & { work_minutes?: number };

function barOf(label: string, row: Row, workMinutes: number, indices: Map<string, Indices>): Bar {
  return {
    label,
    keyCount: row.key_count ?? 0,
    workMinutes,
    flow_seconds: row.flow_seconds ?? 0,
    thinking_seconds: row.thinking_seconds ?? 0,
    stress_seconds: row.stress_seconds ?? 0,
    normal_seconds: row.normal_seconds ?? 0,
    ...(indices.get(label) ?? { flow_depth_idx: 0, thinking_idx: 0, stress_idx: 0 }),
  };
}

// Monthly rows summed into years.
export function yearsOf(months: MonthlyRow[]): MonthlyRow[] {
  const years = new Map<string, MonthlyRow>();
  for (const m of months) {
    const key = m.month.slice(0, 4);
    const y = years.get(key) ?? { ...m, month: key, key_count: 0, work_minutes: 0, flow_seconds: 0, stress_seconds: 0, thinking_seconds: 0, normal_seconds: 0 };
    y.key_count += m.key_count;
    y.work_minutes += m.work_minutes;
    y.flow_seconds += m.flow_seconds ?? 0;
    y.stress_seconds += m.stress_seconds ?? 0;
    y.thinking_seconds += m.thinking_seconds ?? 0;
    y.normal_seconds += m.normal_seconds ?? 0;
    years.set(key, y);
  }
  return [...years.values()];
}

export function barsOf(level: Level, rows: Row[], o1: O1Row[]): Bar[] {
  const indices = bucketO1(o1, level);
  return rows.map((row) => {
    if ("date" in row) return barOf(row.date, row, row.work_minutes ?? 0, indices);
    if ("month" in row) return barOf(row.month, row, row.work_minutes ?? 0, indices);
    if ("hour" in row) return barOf(two(row.hour), row, row.work_minutes ?? 0, indices);
    return barOf(two(row.minute), row, row.key_count > 0 ? 1 : 0, indices);
  });
}

// A month by its number, 1 to 12, as the writer's language names it alone.
export const monthShort = (month: number, t: (key: string) => string) => t(`analytics.month_short.${month}`);

// A bar's period key as its label under the chart; an hour is a time of
// day, not a duration, and has its own suffix.
export function displayLabel(level: Level, key: string, t: (key: string) => string): string {
  switch (level) {
    case "year":
      return key;
    case "month":
      return monthShort(Number(key.slice(5, 7)), t);
    case "day":
      return `${Number(key.slice(8, 10))}${t("analytics.units.day")}`;
    case "hour":
      return `${Number(key)}${t("analytics.period.hourly")}`;
    case "minute":
      return `${key}${t("analytics.units.minute")}`;
  }
}

// One level deeper through the clicked bar's period key; minutes go nowhere.
export function deeper(drill: Drill, key: string): Drill {
  switch (drill.level) {
    case "year":
      return { level: "month", year: Number(key) };
    case "month":
      return { level: "day", year: drill.year, month: Number(key.slice(5, 7)) };
    case "day":
      return { level: "hour", year: drill.year, month: drill.month, day: Number(key.slice(8, 10)) };
    case "hour":
      return { level: "minute", year: drill.year, month: drill.month, day: drill.day, hour: Number(key) };
    case "minute":
      return drill;
  }
}

// One level up, keeping the shallower fields.
export function shallower(drill: Drill): Drill {
  switch (drill.level) {
    case "year":
    case "month":
      return { level: "year" };
    case "day":
      return { level: "month", year: drill.year };
    case "hour":
      return { level: "day", year: drill.year, month: drill.month };
    case "minute":
      return { level: "hour", year: drill.year, month: drill.month, day: drill.day };
  }
}

export const depth = (level: Level) => LEVELS.indexOf(level);

export interface Summary {
  totalKeys: number;
  totalMinutes: number;
  flow: number;
  thinking: number;
  stress: number;
  flowDepth: number;
  thinkingIdx: number;
  stressIdx: number;
}

export function summaryOf(bars: Bar[]): Summary {
  const s: Summary = { totalKeys: 0, totalMinutes: 0, flow: 0, thinking: 0, stress: 0, flowDepth: 0, thinkingIdx: 0, stressIdx: 0 };
  let indexed = 0;
  for (const bar of bars) {
    s.totalKeys += bar.keyCount;
    s.totalMinutes += bar.workMinutes;
    s.flow += bar.flow_seconds;
    s.thinking += bar.thinking_seconds;
    s.stress += bar.stress_seconds;
    if (bar.flow_depth_idx + bar.thinking_idx + bar.stress_idx > 0.01) {
      indexed++;
      s.flowDepth += bar.flow_depth_idx;
      s.thinkingIdx += bar.thinking_idx;
      s.stressIdx += bar.stress_idx;
    }
  }
  const n = Math.max(indexed, 1);
  s.flowDepth /= n;
  s.thinkingIdx /= n;
  s.stressIdx /= n;
  return s;
}

// The carousel beside the title: its items, the current one and where a
// choice leads.
export interface Carousel {
  items: number[];
  current: number;
}

export function carousel(drill: Drill, now: Date): Carousel | null {
  const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
  switch (drill.level) {
    case "year":
      return null;
    case "month":
      return { items: range(2020, now.getFullYear() + 1), current: (drill.year ?? 2020) - 2020 };
    case "day":
      return { items: range(1, 12), current: (drill.month ?? 1) - 1 };
    case "hour": {
      const n = drill.year === undefined || drill.month === undefined ? 31 : daysInMonth(drill.year, drill.month);
      return { items: range(1, n), current: (drill.day ?? 1) - 1 };
    }
    case "minute":
      return { items: range(0, 23), current: drill.hour ?? 0 };
  }
}

export function choose(drill: Drill, index: number): Drill {
  switch (drill.level) {
    case "year":
      return drill;
    case "month":
      return { level: "month", year: 2020 + index };
    case "day":
      return { ...drill, month: index + 1 };
    case "hour":
      return { ...drill, day: index + 1 };
    case "minute":
      return { ...drill, hour: index };
  }
}

import { useCallback, useEffect, useRef, useState } from "react";
import { Log } from "../../base/logging/logger";
import { barsOf, fill, template, yearsOf, type Bar, type Drill } from "../history/bars";
import type { KeyProvider } from "../keys/keyProvider";
import type { ActivityProvider } from "../rhythm/activityProvider";
import { localDay } from "../statusbar/rules";
import {
  getAchievementsSummary,
  getDailyStats,
  getExportStats,
  getHourlyStats,
  getMinuteStats,
  getO1Stats,
  getYearlyStats,
  newestOnly,
  recalculateAchievements,
  storeOpenMinute,
  type AchievementsSummary,
  type ExportStats,
} from "./statsApi";
import { monthRange } from "./panelRules";

const afterTwoPaints = (run: () => void) =>
  typeof requestAnimationFrame === "undefined" ? run() : requestAnimationFrame(() => requestAnimationFrame(run));

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));
const DAY = 86_400_000;

// Milliseconds of a fetch: the database's, the applying's, both; and when
// the applying ended.
interface Timings {
  fetch: number;
  apply: number;
  total: number;
  appliedAt: number;
}

// How a timed fetch names itself in the log: its name, what it fetches for
// beyond the project, and how its timings read once it has been applied.
interface Timing {
  name: string;
  about?: () => string;
  done?: (projectId: string, ms: Timings) => void;
}

const ms = (value: number) => `${value.toFixed(1)}ms`;

// The timing lines of a fetch that applies in one step.
const completedLine = (name: string) => (projectId: string, t: Timings) =>
  Log.info("AppInfo", `[TMP][Analytics] ${name} completed. project: ${projectId}, db_fetch_ms: ${ms(t.fetch)}, ui_apply_ms: ${ms(t.apply)}, total_ms: ${ms(t.total)}`);

// A fetch of one kind at a time: starting one cancels the one before, and a
// cancelled fetch applies and logs nothing. A timed fetch logs when it starts
// and how long the database and the drawing took.
function useFetch<T>(run: (projectId: string) => Promise<T>, apply: (value: T) => void, failed: string, timing?: Timing) {
  const tickets = useRef(newestOnly()).current;
  useEffect(() => () => tickets.cancel(), [tickets]);
  const latest = useRef({ run, apply, timing });
  latest.current = { run, apply, timing };
  const start = useCallback(
    (projectId: string | null) => {
      const current = tickets.take();
      if (projectId === null) return;
      const timed = latest.current.timing;
      if (timed) Log.info("AppInfo", `[TMP][Analytics] ${timed.name} started. project: ${projectId}${timed.about?.() ?? ""}`);
      const began = performance.now();
      latest.current
        .run(projectId)
        .then((value) => {
          if (!current()) return;
          const fetched = performance.now();
          latest.current.apply(value);
          const applied = performance.now();
          timed?.done?.(projectId, { fetch: fetched - began, apply: applied - fetched, total: applied - began, appliedAt: applied });
        })
        .catch((error: unknown) => current() && Log.error("AppInfo", `${failed}${message(error)}`));
    },
    [tickets, failed],
  );
  return { start, cancel: () => tickets.cancel() };
}

export function useTodayData(activity: ActivityProvider) {
  const [stored, setStored] = useState(0);
  const fetcher = useFetch(
    async (projectId) => {
      await activity.refreshStats();
      const [from, to] = localDay(new Date());
      const rows = await getDailyStats(projectId, from, to);
      return rows.length > 0 ? rows[0].key_count : 0;
    },
    setStored,
    "fetchTodayData failed: ",
    { name: "fetchTodayData", done: completedLine("fetchTodayData") },
  );
  return {
    stored,
    load: (projectId: string | null) => (setStored(0), fetcher.start(projectId)),
    cancel: fetcher.cancel,
  };
}

// Today's hours as stored, the current one included: the presses still
// waiting in the page and the minute still open are stored first, or the
// hour the writer is typing in would show nothing until that minute ends.
export function useTodayChart(keys: Pick<KeyProvider, "flush">) {
  const [bars, setBars] = useState<Bar[]>([]);
  const fetcher = useFetch(
    async (projectId) => {
      await keys.flush();
      await storeOpenMinute(projectId).catch((error: unknown) => Log.warn("AppInfo", `Storing the open minute failed: ${message(error)}`));
      const [from, to] = localDay(new Date());
      const [hours, o1] = await Promise.all([getHourlyStats(projectId, from), getO1Stats(projectId, from, to, "hour")]);
      const built = barsOf("hour", hours, o1).map((bar) => ({ ...bar, workMinutes: bar.keyCount > 0 ? 1 : 0 }));
      return fill(template({ level: "hour" }, new Date()), built);
    },
    setBars,
    "fetchTodayActivityChart failed: ",
    { name: "fetchTodayActivityChart", done: completedLine("fetchTodayActivityChart") },
  );
  return { bars, load: (projectId: string | null) => (setBars([]), fetcher.start(projectId)), cancel: fetcher.cancel };
}

// The history of one drill state: the bars of its level, filled to the
// level's template.
export async function historyBars(projectId: string, drill: Drill, now: Date): Promise<Bar[]> {
  const { year, month, day, hour } = drill;
  let bars: Bar[];
  switch (drill.level) {
    case "year": {
      const [months, o1] = await Promise.all([getYearlyStats(projectId, 0, now.getTime()), getO1Stats(projectId, 0, now.getTime(), "year")]);
      bars = barsOf("year", yearsOf(months), o1);
      break;
    }
    case "month": {
      if (year === undefined) return [];
      const from = new Date(year, 0, 1).getTime();
      const to = new Date(year + 1, 0, 1).getTime();
      const [months, o1] = await Promise.all([getYearlyStats(projectId, from, to), getO1Stats(projectId, from, to - 1, "month")]);
      bars = barsOf("month", months, o1);
      break;
    }
    case "day": {
      if (year === undefined || month === undefined) return [];
      const [from, last] = monthRange(`${year}-${String(month).padStart(2, "0")}`);
      const [days, o1] = await Promise.all([getDailyStats(projectId, from, last + 1), getO1Stats(projectId, from, last, "day")]);
      bars = barsOf("day", days, o1);
      break;
    }
    case "hour": {
      if (year === undefined || month === undefined || day === undefined) return [];
      const from = new Date(year, month - 1, day).getTime();
      const [hours, o1] = await Promise.all([getHourlyStats(projectId, from), getO1Stats(projectId, from, from + DAY - 1, "hour")]);
      bars = barsOf("hour", hours, o1);
      break;
    }
    case "minute": {
      if (year === undefined || month === undefined || day === undefined || hour === undefined) return [];
      const from = new Date(year, month - 1, day, hour).getTime();
      const [minutes, o1] = await Promise.all([getMinuteStats(projectId, from), getO1Stats(projectId, from, from + 3_600_000 - 1, "minute")]);
      bars = barsOf("minute", minutes, o1);
      break;
    }
  }
  return fill(template(drill, now), bars);
}

export function useHistory() {
  const [bars, setBars] = useState<Bar[]>([]);
  const drillRef = useRef<Drill>({ level: "year" });
  const fetcher = useFetch((projectId) => historyBars(projectId, drillRef.current, new Date()), setBars, "Analytics refresh failed: ", {
    name: "fetchHistoryData",
    about: () => {
      const { level, year, month, day, hour } = drillRef.current;
      const or = (value: number | undefined) => (value === undefined ? "N/A" : String(value));
      return `, level: ${level}, year: ${or(year)}, month: ${or(month)}, day: ${or(day)}, hour: ${or(hour)}`;
    },
    // The chart and the summary are drawn from the same bars; both lines
    // wait until the browser has painted them.
    done: (projectId, t) =>
      afterTwoPaints(() => {
        const painted = performance.now() - t.appliedAt;
        Log.info("AppInfo", `[TMP][Analytics] fetchHistoryData chart paint completed. project: ${projectId}, ui_apply_chart_ms: ${ms(t.apply + painted)}`);
        Log.info(
          "AppInfo",
          `[TMP][Analytics] fetchHistoryData summary paint completed. project: ${projectId}, db_fetch_ms: ${ms(t.fetch)}, ui_apply_summary_ms: ${ms(t.apply + painted)}, total_ms: ${ms(t.total + painted)}`,
        );
      }),
  });
  return {
    bars,
    load: (projectId: string | null, drill: Drill) => {
      drillRef.current = drill;
      setBars([]);
      fetcher.start(projectId);
    },
    cancel: fetcher.cancel,
  };
}

// Achievements and export counts: the newest request's reply wins.
export function useAwards() {
  const [summary, setSummary] = useState<AchievementsSummary | null>(null);
  const [exports, setExports] = useState<ExportStats | null>(null);
  const [recalculating, setRecalculating] = useState(false);
  const summaries = useFetch(getAchievementsSummary, setSummary, "fetchAchievements failed: ");
  const monthRef = useRef("");
  const exportFetch = useFetch((projectId) => getExportStats(projectId, ...monthRange(monthRef.current)), setExports, "fetchExportStats failed: ");
  const running = useRef(false);
  return {
    summary,
    exports,
    recalculating,
    loadSummary: summaries.start,
    loadExports: (projectId: string | null, month: string) => ((monthRef.current = month), exportFetch.start(projectId)),
    recalculate: async (projectId: string | null) => {
      if (running.current || projectId === null) return;
      running.current = true;
      setRecalculating(true);
      summaries.cancel();
      try {
        setSummary(await recalculateAchievements(projectId));
      } catch (error) {
        Log.error("AppInfo", `recalculateAchievements failed: ${message(error)}`);
      } finally {
        running.current = false;
        setRecalculating(false);
      }
    },
  };
}

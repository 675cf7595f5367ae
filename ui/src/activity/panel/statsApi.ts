import type { AchievementsSummary } from "../../shell/commandTypes";
import { invoke } from "../../shell";
import type { AggregateStats } from "../rhythm/activityProvider";

// The statistics queries of the core, one command each; every figure is this
// project's own.

export type { AchievementsSummary, AggregateStats };

export interface StateSeconds {
  flow_seconds: number;
  stress_seconds: number;
  thinking_seconds: number;
  normal_seconds: number;
}
export interface MinuteRow extends StateSeconds {
  minute: number;
  key_count: number;
}
export interface HourlyRow extends StateSeconds {
  hour: number;
  key_count: number;
  work_minutes: number;
}
export interface DailyRow extends StateSeconds {
  date: string;
  key_count: number;
  work_minutes: number;
}
export interface MonthlyRow extends StateSeconds {
  month: string;
  key_count: number;
  work_minutes: number;
}
export interface O1Row {
  project_id: string;
  timestamp: number;
  o1_state: string;
  active_minutes: number;
  flow_depth_index: number;
  thinking_index: number;
  stress_index: number;
}
export interface ExportStats {
  total_count: number;
  plan_count: number;
  trigger_manual_count: number;
  trigger_on_save_count: number;
  trigger_on_exit_count: number;
}

export const getMinuteStats = (projectId: string, hourStartMs: number) =>
  invoke<MinuteRow[]>("get_wr_minute_stats", { projectId, hourStartMs });
// Stores the minute still being typed in (it stays open), so that a query
// right after counts the presses of the last moments too.
export const storeOpenMinute = (projectId: string) => invoke<null>("wr_flush", { projectId, debugTempId: "TodayChart" });
export const getHourlyStats = (projectId: string, dayStartMs: number) =>
  invoke<HourlyRow[]>("get_wr_hourly_stats", { projectId, dayStartMs });
export const getDailyStats = (projectId: string, fromMs: number, toMs: number) =>
  invoke<DailyRow[]>("get_wr_daily_stats", { projectId, fromMs, toMs });
export const getAggregateStats = (projectId: string) => invoke<AggregateStats>("get_wr_aggregate_stats", { projectId });
export const getAchievementsSummary = (projectId: string) =>
  invoke<AchievementsSummary>("get_wr_achievements_summary", { projectId });
export const recalculateAchievements = (projectId: string) =>
  invoke<AchievementsSummary>("recalculate_achievements", { projectId });
export const getO1Stats = (projectId: string, fromMs: number, toMs: number, step?: string) =>
  invoke<O1Row[]>("get_wr_o1_stats", { projectId, fromMs, toMs, step: step ?? null });
export const getExportStats = (projectId: string, fromMs: number, toMs: number) =>
  invoke<ExportStats>("get_wr_export_stats", { projectId, fromMs, toMs });

export async function getYearlyStats(projectId: string, fromMs: number, toMs: number): Promise<MonthlyRow[]> {
  return monthlyOf(await getDailyStats(projectId, fromMs, toMs));
}

// Daily rows summed per "YYYY-MM", months in the order they first appear.
export function monthlyOf(rows: DailyRow[]): MonthlyRow[] {
  const months = new Map<string, MonthlyRow>();
  for (const row of rows) {
    const key = row.date.slice(0, 7);
    const sum = months.get(key) ?? {
      month: key,
      key_count: 0,
      work_minutes: 0,
      flow_seconds: 0,
      stress_seconds: 0,
      thinking_seconds: 0,
      normal_seconds: 0,
    };
    sum.key_count += row.key_count;
    sum.work_minutes += row.work_minutes;
    sum.flow_seconds += row.flow_seconds ?? 0;
    sum.stress_seconds += row.stress_seconds ?? 0;
    sum.thinking_seconds += row.thinking_seconds ?? 0;
    sum.normal_seconds += row.normal_seconds ?? 0;
    months.set(key, sum);
  }
  return [...months.values()];
}

// The writing-session records of the project load road.
export const openAppSession = (projectId: string, startTs: number) =>
  invoke<number>("open_wr_session", { projectId, startTs });
export const closeAppSession = (sessionId: number, endTs: number, focusSecs: number) =>
  invoke<null>("close_wr_session", { sessionId, endTs, focusSecs });
// Sessions an abrupt end left open are closed at their last recorded activity.
export const repairUnclosedAppSessions = (projectId: string) =>
  invoke<null>("close_unclosed_wr_sessions", { projectId });

// Hands out tickets so that only the newest request of a kind is applied: an
// older reply arriving last is dropped.
export function newestOnly() {
  let latest = 0;
  return {
    take(): () => boolean {
      const ticket = ++latest;
      return () => ticket === latest;
    },
    cancel(): void {
      latest++;
    },
  };
}

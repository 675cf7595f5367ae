// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../base/i18n";
import { Log } from "../base/logging/logger";
import { currentProjectIdAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import { invoke } from "../shell";
import { ActivityPanel } from "./ActivityPanel";
import { BarChart } from "./history/BarChart";
import { emptyBar } from "./history/bars";
import { ExportStateStatusItem } from "./statusbar/ExportStateStatusItem";
import { KeyProvider } from "./keys/keyProvider";
import { RhythmProviders, type RhythmSet } from "./providers";
import { ActivityProvider } from "./rhythm/activityProvider";
import { WritingEngineProvider } from "./rhythm/writingEngineProvider";

vi.mock("../shell", () => ({ invoke: vi.fn(), listen: () => () => undefined, isInShell: () => false }));

const calls = vi.mocked(invoke);
type Reply = unknown | ((args: Record<string, unknown>) => unknown);
let replies: Record<string, Reply>;

function mount() {
  calls.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    const reply = replies[name];
    return typeof reply === "function" ? (reply as (a: Record<string, unknown>) => unknown)(args) : reply;
  });
  const bridge = () => ({ invoke: (name: string, args: Record<string, unknown>) => invoke(name, args), listen: () => () => undefined });
  const set: RhythmSet = { keys: new KeyProvider(bridge), engine: new WritingEngineProvider(bridge), activity: new ActivityProvider(bridge) };
  set.activity.projectId = "p-1";
  render(
    <RhythmProviders set={set}>
      <ActivityPanel />
    </RhythmProviders>,
  );
  return set;
}

const row = (date: string, keys: number, minutes = 1) => ({
  date,
  key_count: keys,
  work_minutes: minutes,
  flow_seconds: 30,
  stress_seconds: 0,
  thinking_seconds: 0,
  normal_seconds: 0,
});

beforeEach(() => {
  projectStore.set(currentProjectIdAtom, "p-1");
  replies = {
    get_wr_aggregate_stats: { today_writing_ms: 3_900_001, total_uptime_ms: 0, longest_continuous_writing_ms: 0 },
    get_wr_daily_stats: [row("2025-01-01", 49)],
    get_wr_hourly_stats: [{ hour: 9, key_count: 49, work_minutes: 2, flow_seconds: 0, stress_seconds: 0, thinking_seconds: 0, normal_seconds: 0 }],
    get_wr_o1_stats: [],
    get_wr_achievements_summary: { current_streak: 5, longest_streak: 9, last_updated_at: 0 },
    get_wr_export_stats: { total_count: 0, plan_count: 0, trigger_manual_count: 0, trigger_on_save_count: 0, trigger_on_exit_count: 0 },
  };
});
afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  await i18n.changeLanguage("ja");
});

describe("activity panel", () => {
  it("home's chart holds the minute still being typed in: it is stored before today's hours are read", async () => {
    const hours = replies.get_wr_hourly_stats;
    let stored = false;
    replies.wr_flush = (args: Record<string, unknown>) => ((stored = args.projectId === "p-1"), null);
    replies.get_wr_hourly_stats = () => (stored ? hours : []);
    mount();
    await waitFor(() => expect(screen.getAllByTestId("bar-segments").map((path) => path.dataset.count)).toEqual(["1"]));
  });

  it("home shows today's stored keys with a tip, the writing time and 24 hour bars", async () => {
    mount();
    await waitFor(() => expect(screen.getByTestId("today-keys-value").textContent).toBe("49"));
    expect(screen.getByTestId("key-tip").textContent).not.toBe("");
    await waitFor(() => expect(screen.getByTestId("today-time-value").textContent).toBe("1時間 6分"));
    const drawn = screen.getAllByTestId("bar-segments");
    expect(drawn.map((path) => [path.dataset.kind, path.dataset.count])).toEqual([["normal", "1"]]);
    expect(calls.mock.calls.every(([, args]) => (args as { projectId?: string }).projectId === "p-1")).toBe(true);
  });

  it("leaving home while today's data loads cancels it without an error", async () => {
    const error = vi.spyOn(Log, "error");
    const pending: ((e: Error) => void)[] = [];
    replies.get_wr_daily_stats = () => new Promise((_, r) => pending.push(r));
    mount();
    await waitFor(() => expect(pending.length).toBe(1));
    fireEvent.click(screen.getByTestId("activity-tab-history"));
    await act(async () => pending[0](new Error("late")));
    expect(error).not.toHaveBeenCalled();
  });

  it("logs when each fetch starts and how long the database and the drawing took", async () => {
    const info = vi.spyOn(Log, "info");
    mount();
    await waitFor(() => expect(screen.getAllByTestId("bar-segments")).toHaveLength(1));
    await waitFor(() => expect(screen.getByTestId("today-keys-value").textContent).toBe("49"));
    fireEvent.click(screen.getByTestId("activity-tab-history"));
    const ms = String.raw`\d+\.\dms`;
    const wanted = [
      /^\[TMP\]\[Analytics\] fetchTodayData started\. project: p-1$/,
      new RegExp(`^\\[TMP\\]\\[Analytics\\] fetchTodayData completed\\. project: p-1, db_fetch_ms: ${ms}, ui_apply_ms: ${ms}, total_ms: ${ms}$`),
      new RegExp(`^\\[TMP\\]\\[Analytics\\] fetchTodayActivityChart completed\\. project: p-1, db_fetch_ms: ${ms}, ui_apply_ms: ${ms}, total_ms: ${ms}$`),
      new RegExp(`^\\[TMP\\]\\[Analytics\\] fetchHistoryData started\\. project: p-1, level: month, year: \\d{4}, month: N/A, day: N/A, hour: N/A$`),
      new RegExp(`^\\[TMP\\]\\[Analytics\\] fetchHistoryData chart paint completed\\. project: p-1, ui_apply_chart_ms: ${ms}$`),
      new RegExp(`^\\[TMP\\]\\[Analytics\\] fetchHistoryData summary paint completed\\. project: p-1, db_fetch_ms: ${ms}, ui_apply_summary_ms: ${ms}, total_ms: ${ms}$`),
    ];
    await waitFor(() => {
      const lines = info.mock.calls.filter(([code]) => code === "AppInfo").map(([, text]) => String(text));
      expect(wanted.filter((line) => !lines.some((l) => line.test(l))).map(String)).toEqual([]);
    });
  });

  it("history of a year sums its days into months; no writing minutes → no speed card", async () => {
    replies.get_wr_daily_stats = [row(`${new Date().getFullYear()}-03-02`, 400, 0), row(`${new Date().getFullYear()}-03-09`, 200, 0)];
    mount();
    fireEvent.click(screen.getByTestId("activity-tab-history"));
    await waitFor(() => expect(screen.getByTestId("history-total-value").textContent).toBe("600"));
    expect(screen.queryByTestId("history-speed")).toBeNull();
    expect(screen.getByTestId("summary-flow").textContent).toBe("1分");
  });

  it("insights show the chosen month's export counts, zeros included", async () => {
    mount();
    fireEvent.click(screen.getByTestId("activity-tab-insights"));
    await waitFor(() => expect(screen.getByTestId("export-total-value").textContent).toBe("0回"));
    expect(screen.getByTestId("export-plans-value").textContent).toBe("0種類");
    expect(screen.getByTestId("streak-value").textContent).toBe("5日");
  });

  it("awards: a never-computed record reads 未集計; a running recalculation starts no second one", async () => {
    let finish: (v: unknown) => void = () => undefined;
    replies.recalculate_achievements = () => new Promise((r) => (finish = r));
    mount();
    fireEvent.click(screen.getByTestId("activity-tab-achievements"));
    await waitFor(() => expect(screen.getByTestId("last-updated-value").textContent).toBe("未集計"));
    const button = screen.getByTestId("activity-recalculate") as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    expect([button.disabled, button.textContent]).toEqual([true, "再計算中..."]);
    await act(async () => finish({ current_streak: 6, longest_streak: 9, last_updated_at: 0 }));
    expect(calls.mock.calls.filter(([name]) => name === "recalculate_achievements").length).toBe(1);
    expect(screen.getByTestId("streak-value").textContent).toBe("6日");
  });
});

describe("bar chart", () => {
  const bars = Array.from({ length: 24 }, (_, i) => ({ ...emptyBar(String(i).padStart(2, "0")), keyCount: i }));
  const drag = (plot: HTMLElement, travel: number) => {
    fireEvent.pointerDown(plot, { clientX: 100 });
    fireEvent.pointerMove(plot, { clientX: 100 + travel });
    fireEvent.pointerUp(plot, { clientX: 100 + travel });
    fireEvent.click(plot, { clientX: 100 + travel });
  };

  it.each([
    [3, 1],
    [10, 0],
  ])("a press travelling %i px clicks %i times", (travel, clicks) => {
    const onBarClick = vi.fn();
    render(<BarChart bars={bars} labels={bars.map((b) => b.label)} period="hourly" scrolling onBarClick={onBarClick} />);
    drag(screen.getByTestId("chart-plot"), travel);
    expect(onBarClick).toHaveBeenCalledTimes(clicks);
  });

  it("measures its box when the bars arrive after an empty first view", () => {
    const watched: { element: Element; report: ResizeObserverCallback }[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(private report: ResizeObserverCallback) {}
        observe(element: Element) {
          watched.push({ element, report: this.report });
        }
        disconnect() {}
      },
    );
    const labels = bars.map((b) => b.label);
    const { rerender } = render(<BarChart bars={[emptyBar("00")]} labels={["0時"]} period="hourly" scrolling={false} />);
    rerender(<BarChart bars={bars} labels={labels} period="hourly" scrolling={false} />);
    const plot = screen.getByTestId("chart-plot");
    const mine = watched.filter((w) => w.element === plot);
    expect(mine).toHaveLength(1);
    act(() => mine[0].report([{ contentRect: { width: 300 } } as ResizeObserverEntry], {} as ResizeObserver));
    // A 340 px chart: 260 px of plot for 23 gaps.
    expect(Number(plot.dataset.pitch)).toBeCloseTo((340 - 80 - 24) / 23);
    vi.unstubAllGlobals();
  });

  it("shows the no-data face when no bar has keys or minutes", () => {
    render(<BarChart bars={[emptyBar("00")]} labels={["0時"]} period="hourly" scrolling={false} />);
    expect(screen.getByTestId("chart-empty").textContent).toContain("データがありません");
  });
});

// Every text of the area in the page's language: Japanese unless the writer
// chose English, and then not one Japanese character left.
describe("the area's language", () => {
  const japanese = /[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]/;
  const seen = (testId: string, ...words: string[]) => async () => {
    const panel = screen.getByTestId(testId);
    await waitFor(() => words.forEach((word) => expect(panel.textContent).toContain(word)));
    return panel.textContent ?? "";
  };
  const tabs = [
    ["activity", ["現在時刻", "打鍵推移", "0時", "1時間 6分"], ["Current Time", "Key Trend", "0hr", "1h 6m"]],
    ["history", ["期間サマリー", "思考", "フローステータス", "没入度", "思索の深さ", "迷い・ストレス"], ["Period Summary", "Flow", "Thinking", "Stress", "Flow Status", "Immersion", "Depth of Thought", "Doubt & Stress"]],
    ["insights", ["執筆保護・保存統計", "表示期間:", "期間内保存書き出し回数", "0種類", "最長継続日数"], ["Backups & Saves", "Period:", "Save Exports in Period", "On save: 0 / On exit: 0 / Manual: 0", "Longest Streak"]],
    ["achievements", ["最終更新日時", "未集計", "再読み込み"], ["Last Updated", "Not calculated yet", "Reload", "5d"]],
  ] as const;

  it.each(tabs)("the %s tab reads Japanese by default", async (tab, words) => {
    mount();
    fireEvent.click(screen.getByTestId(`activity-tab-${tab}`));
    await seen("activity-panel", ...words)();
  });

  it.each(tabs)("the %s tab in English has no Japanese left", async (tab, _, words) => {
    await i18n.changeLanguage("en");
    mount();
    fireEvent.click(screen.getByTestId(`activity-tab-${tab}`));
    const text = await seen("activity-panel", ...words)();
    expect(text.match(japanese)).toBeNull();
  });

  it("a running recalculation says so in English", async () => {
    await i18n.changeLanguage("en");
    replies.recalculate_achievements = () => new Promise(() => undefined);
    mount();
    fireEvent.click(screen.getByTestId("activity-tab-achievements"));
    fireEvent.click(screen.getByTestId("activity-recalculate"));
    expect(screen.getByTestId("activity-recalculate").textContent).toBe("Recalculating...");
  });

  it.each([
    ["ja", ["打鍵数: 1,234 打鍵", "フロー: 1分5秒", "思考: 2秒", "ストレス: 1時間0分0秒"]],
    ["en", ["Key Count: 1,234 Keys", "Flow: 1m5s", "Thinking: 2s", "Stress: 1h0m0s"]],
  ] as const)("the chart's tooltip in %s", async (language, lines) => {
    await i18n.changeLanguage(language);
    const bar = { ...emptyBar("09"), keyCount: 1234, flow_seconds: 65, thinking_seconds: 2, stress_seconds: 3600 };
    render(<BarChart bars={[bar]} labels={["9"]} period="hourly" scrolling={false} />);
    fireEvent.pointerMove(screen.getByTestId("chart-plot"), { clientX: 12, clientY: 100 });
    const tip = screen.getByTestId("chart-tooltip");
    for (const line of lines) expect(tip.textContent).toContain(line);
    if (language === "en") expect(tip.textContent?.match(japanese)).toBeNull();
  });

  it.each([
    ["ja", ["アウトライン", "候補", "作業中", "完成", "除外"]],
    ["en", ["Outline", "Candidate", "Work in Progress", "Ready", "Excluded"]],
  ] as const)("the status bar's export states in %s", async (language, states) => {
    await i18n.changeLanguage(language);
    render(<ExportStateStatusItem activeNodeId="n1" exportState="wip" isReadOnly={false} changeExportState={() => undefined} />);
    const options = [...screen.getByTestId("status-export-state").querySelectorAll("option")].map((option) => option.textContent);
    expect(options).toEqual(states);
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../app/i18n";
import { Log } from "../app/logging/logger";
import { currentProjectIdAtom } from "../app/state/atoms";
import { projectStore } from "../app/state/stores";
import { invoke } from "../shell";
import { ActivityPanel } from "./ActivityPanel";
import { BarChart } from "./history/BarChart";
import { emptyBar } from "./history/bars";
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
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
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

  it("history of a year sums its days into months; no writing minutes → no speed card", async () => {
    replies.get_wr_daily_stats = [row(`${new Date().getFullYear()}-03-02`, 400, 0), row(`${new Date().getFullYear()}-03-09`, 200, 0)];
    mount();
    fireEvent.click(screen.getByTestId("activity-tab-history"));
    await waitFor(() => expect(screen.getByTestId("history-total-value").textContent).toBe("600"));
    expect(screen.queryByTestId("history-speed")).toBeNull();
    expect(screen.getByTestId("summary-フロー").textContent).toBe("1分");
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

  it("shows the no-data face when no bar has keys or minutes", () => {
    render(<BarChart bars={[emptyBar("00")]} labels={["0時"]} period="hourly" scrolling={false} />);
    expect(screen.getByTestId("chart-empty").textContent).toContain("データがありません");
  });
});

// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../base/i18n";
import { KeyProvider } from "../keys/keyProvider";
import type { RhythmBridge } from "../keys/rhythmProvider";
import { RhythmProviders } from "../providers";
import { ActivityProvider } from "./activityProvider";
import { AmbientLayer } from "./AmbientLayer";
import { ambientColour, gaugePercent, stateColour } from "./liveRules";
import { RhythmStateCard } from "./RhythmStateCard";
import { DEFAULT_STATUS, WritingEngineProvider, type RhythmStatus } from "./writingEngineProvider";

function bridgeWith(invoke: RhythmBridge["invoke"] = vi.fn()) {
  const handlers = new Map<string, (payload: unknown) => void>();
  const bridge: RhythmBridge = { invoke, listen: (event, handler) => (handlers.set(event, handler), () => undefined) };
  return { bridge, fire: (event: string, payload: unknown) => act(() => handlers.get(event)?.(payload)) };
}

function mount(children: React.ReactNode) {
  const { bridge, fire } = bridgeWith();
  const engine = new WritingEngineProvider(() => bridge);
  engine.start();
  const set = { keys: new KeyProvider(() => bridge), engine, activity: new ActivityProvider(() => bridge) };
  render(<RhythmProviders set={set}>{children}</RhythmProviders>);
  const status = (s: Partial<RhythmStatus>) => fire("wr-status-update", { ...DEFAULT_STATUS, ...s });
  return { engine, status };
}

afterEach(() => cleanup());

describe("live status rules", () => {
  it.each([
    [150, 100, 100],
    [50, 100, 50],
    [3, 0, 100],
    [0, 0, 0],
  ])("r %i over w %i fills %i%%", (r, w, percent) => expect(gaugePercent(r, w)).toBe(percent));

  it.each([
    ["Writing", "var(--color-ui-accent)"],
    ["Thinking", "var(--color-ui-chart-thinking)"],
    ["Unfocused", "var(--color-ui-warning)"],
    ["Idle", "var(--color-ui-muted)"],
    [undefined, "var(--color-ui-muted)"],
  ])("state %s is drawn in %s", (state, colour) => expect(stateColour(state)).toBe(colour));

  it.each([
    ["Flow", "rgba(34, 197, 94, 0.05)"],
    ["Stress", "rgba(239, 68, 68, 0.05)"],
    ["Thinking", "rgba(59, 130, 246, 0.05)"],
    ["Normal", "transparent"],
  ])("ambient tint of %s is %s", (state, colour) => expect(ambientColour(state)).toBe(colour));
});

describe("rhythm-state card", () => {
  it("shows the defaults until a status arrives", () => {
    mount(<RhythmStateCard />);
    expect(screen.getByTestId("rhythm-state").textContent).toBe("学習中");
    expect(screen.getByTestId("rhythm-gauge").style.width).toBe("100%");
    expect(screen.getByTestId("rhythm-score").textContent).toBe("0");
  });

  it("an unfocused writer reads 散漫 in the warning colour; the score rounds", () => {
    const { status } = mount(<RhythmStateCard />);
    status({ l1_status: "Unfocused", saliency: 42.6, r_current: 30, w_limit: 0 });
    const line = screen.getByTestId("rhythm-state");
    expect([line.textContent, line.dataset.colour]).toEqual(["散漫", "var(--color-ui-warning)"]);
    expect(screen.getByTestId("rhythm-score").textContent).toBe("43");
    expect(screen.getByTestId("rhythm-gauge").style.width).toBe("100%");
  });

  it("a payload without a first-level state falls back to Calibrating; a reset restores the defaults", () => {
    const { status, engine } = mount(<RhythmStateCard />);
    status({ l1_status: "Writing" });
    expect(screen.getByTestId("rhythm-state").textContent).toBe("集中状態");
    act(() => engine.resetStatus());
    expect(screen.getByTestId("rhythm-state").textContent).toBe("学習中");
    status({ l1_status: undefined as unknown as string });
    expect(screen.getByTestId("rhythm-state").textContent).toBe("学習中");
  });
});

describe("ambient layer", () => {
  it("tints the default skin after the mode and prints the watermark", () => {
    const { status } = mount(<AmbientLayer style="flat" subscribes={["wrL2Status"]} />);
    status({ d1_status: "Flow", writing_score: 71.4 });
    const layer = screen.getByTestId("ambient-layer");
    expect(layer.style.background).toBe("rgba(34, 197, 94, 0.05)");
    expect(layer.textContent).toBe("WR: Flow (71)");
  });

  it.each([
    ["liquid-glass", ["wrL2Status", "wrWritingScore"]],
    ["flat", ["time"]],
  ])("is absent for style %s subscribing to %j", (style, subscribes) => {
    mount(<AmbientLayer style={style} subscribes={subscribes} />);
    expect(screen.queryByTestId("ambient-layer")).toBeNull();
  });
});

describe("activity provider", () => {
  it("keeps the newest aggregate when an older reply arrives last", async () => {
    const replies: ((value: unknown) => void)[] = [];
    const { bridge } = bridgeWith(() => new Promise((resolve) => replies.push(resolve)));
    const activity = new ActivityProvider(() => bridge);
    const first = activity.setProjectId("p-1");
    const second = activity.refreshStats();
    replies[1]({ today_writing_ms: 2, total_uptime_ms: 0, longest_continuous_writing_ms: 0 });
    replies[0]({ today_writing_ms: 1, total_uptime_ms: 0, longest_continuous_writing_ms: 0 });
    await Promise.all([first, second]);
    expect(activity.aggregate_stats?.today_writing_ms).toBe(2);
  });

  it("refreshes on each entry into the activity panel, and not without a project", () => {
    const invoke = vi.fn(async () => ({ today_writing_ms: 0, total_uptime_ms: 0, longest_continuous_writing_ms: 0 }));
    const { bridge, fire } = bridgeWith(invoke);
    vi.spyOn(console, "info").mockImplementation(() => undefined);
    const activity = new ActivityProvider(() => bridge);
    activity.start();
    fire("fsm-state-changed:ui_panel", { to: "Activity" });
    expect(invoke).not.toHaveBeenCalled();
    activity.projectId = "p-1";
    fire("fsm-state-changed:ui_panel", { to: "Activity" });
    fire("fsm-state-changed:ui_panel", { to: "Activity" });
    fire("fsm-state-changed:ui_panel", { to: "Main" });
    expect(invoke.mock.calls).toEqual([
      ["get_wr_aggregate_stats", { projectId: "p-1" }],
      ["get_wr_aggregate_stats", { projectId: "p-1" }],
    ]);
  });
});

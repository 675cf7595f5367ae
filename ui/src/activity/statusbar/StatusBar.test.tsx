// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Provider } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../base/i18n";
import { statusBarItemsAtom, zoomAtom } from "../../base/settings/settingsAtoms";
import { DEFAULT_STATUS_BAR_ITEMS, saveAppSettings } from "../../base/settings/settingsStore";
import { currentProjectIdAtom } from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { invoke } from "../../shell";
import { RhythmProviders, writingEngineProvider, type RhythmSet } from "../providers";
import { KeyProvider } from "../keys/keyProvider";
import { ActivityProvider } from "../rhythm/activityProvider";
import { StatusBar } from "./StatusBar";

vi.mock("../../shell", () => ({ invoke: vi.fn(), listen: () => () => undefined, isInShell: () => false }));
vi.mock("../../base/settings/settingsStore", async (original) => ({
  ...(await original<typeof import("../../base/settings/settingsStore")>()),
  saveAppSettings: vi.fn(async () => undefined),
}));

const calls = vi.mocked(invoke);
const none = () => ({ invoke: vi.fn(), listen: () => () => undefined });
const set: RhythmSet = { keys: new KeyProvider(none), engine: writingEngineProvider, activity: new ActivityProvider(none) };

function mount(replies: Record<string, unknown>) {
  calls.mockImplementation(async (name: string) => {
    const reply = replies[name];
    if (reply instanceof Error) throw reply;
    return reply;
  });
  return render(
    <Provider store={projectStore}>
      <RhythmProviders set={set}>
        <StatusBar activeNodeId={null} />
      </RhythmProviders>
    </Provider>,
  );
}

const live = (daily: number) =>
  act(() => {
    writingEngineProvider.status = { ...writingEngineProvider.status, daily_key_count: daily };
    writingEngineProvider.notify();
  });

beforeEach(() => {
  projectStore.set(currentProjectIdAtom, "p-1");
  projectStore.set(zoomAtom, 1);
  projectStore.set(statusBarItemsAtom, { ...DEFAULT_STATUS_BAR_ITEMS });
  writingEngineProvider.resetStatus();
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("status bar", () => {
  it("shows the larger of the live and the stored count of today", async () => {
    mount({ get_wr_daily_stats: [{ date: "2025-03-07", key_count: 300 }], "plugin:app|version": "2.3.4" });
    live(120);
    expect(await screen.findByText("300 打鍵")).toBeTruthy();
    expect(calls.mock.calls.find(([name]) => name === "get_wr_daily_stats")?.[1]).toMatchObject({ projectId: "p-1" });
    live(320);
    expect(screen.getByTestId("status-keys").textContent).toBe("320 打鍵");
    expect(await screen.findByText("2.3.4")).toBeTruthy();
  });

  it("falls back to 0.1.0 and the live count when the core refuses", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    mount({ get_wr_daily_stats: new Error("no db"), "plugin:app|version": new Error("no") });
    live(7);
    expect(await screen.findByText("0.1.0")).toBeTruthy();
    expect(screen.getByTestId("status-keys").textContent).toBe("7 打鍵");
  });

  it("reads Calibrating until a calibrated status names the state", () => {
    mount({ get_wr_daily_stats: [] });
    expect(screen.getByTestId("status-activity").textContent).toBe("学習中");
    act(() => {
      writingEngineProvider.status = { ...writingEngineProvider.status, d1_status: "Stress", is_calibrated: true };
      writingEngineProvider.notify();
    });
    expect(screen.getByTestId("status-activity").textContent).toBe("散漫");
  });

  it("a click on the zoom at 150% sets it back to 100%", () => {
    projectStore.set(zoomAtom, 1.5);
    mount({ get_wr_daily_stats: [] });
    fireEvent.click(screen.getByText("150%"));
    expect(screen.getByTestId("status-zoom").textContent).toBe("100%");
    expect(saveAppSettings).toHaveBeenCalledWith({ appZoom: 1 });
  });

  it("a switch removes its item at once, is saved, and the menu stays open", () => {
    mount({ get_wr_daily_stats: [] });
    fireEvent.click(screen.getByTestId("status-customise"));
    fireEvent.click(screen.getByTestId("status-switch-keyCount"));
    expect(screen.queryByTestId("status-keys")).toBeNull();
    expect(saveAppSettings).toHaveBeenCalledWith({ statusBarItems: { ...DEFAULT_STATUS_BAR_ITEMS, keyCount: false } });
    expect(screen.getByTestId("status-customise-menu")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId("status-customise-menu")).toBeNull();
  });

  it("without an open node has no export state; a read-only node's is disabled", () => {
    const view = mount({ get_wr_daily_stats: [] });
    expect(screen.queryByTestId("status-export-state")).toBeNull();
    view.rerender(
      <Provider store={projectStore}>
        <RhythmProviders set={set}>
          <StatusBar activeNodeId="n1" exportState="ready" isReadOnly changeExportState={() => undefined} />
        </RhythmProviders>
      </Provider>,
    );
    const select = screen.getByTestId("status-export-state") as HTMLSelectElement;
    expect([select.value, select.disabled]).toEqual(["ready", true]);
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Provider } from "jotai";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../../base/i18n";
import { statusBarItemsAtom, zoomAtom } from "../../base/settings/settingsAtoms";
import { DEFAULT_STATUS_BAR_ITEMS, saveAppSettings } from "../../base/settings/settingsStore";
import { currentProjectIdAtom } from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { editorSaveErrorAtom, editorSaveStatusAtom, editorStore } from "../../editor/context/editorStore";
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

let commits = 0;

function mount(replies: Record<string, unknown>) {
  calls.mockImplementation(async (name: string) => {
    const reply = replies[name];
    if (reply instanceof Error) throw reply;
    return reply;
  });
  return render(
    <Profiler id="bar" onRender={() => void (commits += 1)}>
      <Provider store={projectStore}>
        <RhythmProviders set={set}>
          <StatusBar activeNodeId={null} />
        </RhythmProviders>
      </Provider>
    </Profiler>,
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
  editorStore.set(editorSaveStatusAtom, "saved");
  editorStore.set(editorSaveErrorAtom, null);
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

  it("follows the typing's save state and live count without a React commit", async () => {
    mount({ get_wr_daily_stats: [], "plugin:app|version": "2.3.4" });
    expect(await screen.findByText("2.3.4")).toBeTruthy();
    const settled = commits;
    const save = screen.getByTestId("status-save");
    const shown = () => [save.dataset.state, save.title, save.textContent, screen.getByTestId("status-keys").textContent];
    const steps: [string, string | null, number, (string | undefined)[]][] = [
      ["dirty", null, 1, ["dirty", "未保存", "未保存", "1 打鍵"]],
      ["saving", null, 2, ["saving", "保存中", "保存中", "2 打鍵"]],
      ["saved", null, 1500, ["saved", "保存済み", "保存済み", "1,500 打鍵"]],
      ["failed", "disk full", 1501, ["failed", expect.stringMatching(/.+/), "保存できません", "1,501 打鍵"]],
    ];
    for (const [status, error, daily, expected] of steps) {
      editorStore.set(editorSaveErrorAtom, error);
      editorStore.set(editorSaveStatusAtom, status as "saved");
      live(daily);
      expect(shown()).toEqual(expected);
    }
    expect(save.className).toContain("text-ui-danger");
    expect(commits).toBe(settled);
    // A render for another reason paints the same state in its texts.
    await act(() => i18n.changeLanguage("en"));
    try {
      expect(shown()).toEqual(["failed", expect.stringMatching(/.+/), "Not saved", "1,501 keys"]);
    } finally {
      await act(() => i18n.changeLanguage("ja"));
    }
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

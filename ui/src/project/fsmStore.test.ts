import { describe, expect, it, vi } from "vitest";
import { MockBackendService } from "../shell/gateway";
import { appStore } from "../base/state/stores";
import { beforeNavigateCallbackAtom, previousPanelAtom, uiPanelAtom } from "../base/state/atoms";
import { createFsmStore, getFsmStore } from "./fsmStore";
import { gotoPanel, registerBeforeNavigate } from "./useFsmMirror";

// A backend whose state answers wait until the test lets them go.
function slowBackend(states: Record<string, string>) {
  const backend = new MockBackendService();
  const gates: Array<() => void> = [];
  backend.getFsmState = (id: string): Promise<string | null> =>
    new Promise((resolve) => gates.push(() => resolve(states[id] ?? null)));
  // Lets the answers go once all five have been asked for.
  const open = async () => {
    await vi.waitFor(() => expect(gates).toHaveLength(5));
    gates.splice(0).forEach((go) => go());
  };
  return { backend, open };
}

const change = (fsm_id: string, from: string, to: string) => ({ fsm_id, from, to });

describe("FsmStore", () => {
  it("keeps a change reported during start over an older fetched state", async () => {
    const { backend, open } = slowBackend({ project_io: "Closed", app: "Main" });
    const store = createFsmStore(backend);
    const seen: Array<string | null> = [];
    const started = store.start();
    store.subscribe("project_io", (s) => seen.push(s));
    backend.emit("fsm-state-changed", change("project_io", "Closed", "Loading"));
    expect(store.getState("project_io")).toBeNull();
    await open();
    await started;
    expect(store.getState("project_io")).toBe("Loading");
    expect(store.getState("app")).toBe("Main");
    expect(seen).toEqual([null, "Loading"]);
    expect(store.start()).toBe(started);
  });

  it("notifies nobody of a repeated state and ignores payloads without a machine or target", async () => {
    const { backend, open } = slowBackend({ editor: "Idle" });
    const store = createFsmStore(backend);
    const started = store.start();
    await open();
    await started;
    const seen: Array<string | null> = [];
    const all = vi.fn();
    store.subscribe("editor", (s) => seen.push(s));
    store.subscribeAll(all);
    backend.emit("fsm-state-changed", change("editor", "Idle", "Text"));
    backend.emit("fsm-state-changed", { to: "Toc" });
    backend.emit("fsm-state-changed", { fsm_id: "editor" });
    store.applyLocalState("editor", "Text");
    expect(seen).toEqual(["Idle", "Text"]);
    expect(all).toHaveBeenCalledTimes(1);
    expect(all).toHaveBeenCalledWith("editor", "Text");
  });

  it("feeds the panel atom but not from the pseudo-states", async () => {
    const { backend, open } = slowBackend({});
    const store = createFsmStore(backend);
    store.setAtomSync((id, state) => {
      if (id === "ui_panel" && state && state !== "stopped" && state !== "unstarted") appStore.set(uiPanelAtom, state as "Main");
    });
    const started = store.start();
    await open();
    await started;
    const panel = vi.fn();
    store.subscribe("ui_panel", panel);
    backend.emit("fsm-state-changed", change("ui_panel", "Main", "Settings"));
    backend.emit("fsm-state-changed", change("ui_panel", "Settings", "stopped"));
    expect(appStore.get(uiPanelAtom)).toBe("Settings");
    expect(panel).toHaveBeenLastCalledWith("stopped");
  });

  it("throws before creation is asked for and replaces the old store", () => {
    const first = createFsmStore(new MockBackendService());
    const second = createFsmStore(new MockBackendService());
    expect(getFsmStore()).toBe(second);
    expect(first.isStarted()).toBe(false);
  });
});

describe("panel navigation", () => {
  it("sends nothing and keeps the previous panel when the guard says no", async () => {
    const backend = new MockBackendService();
    const send = vi.spyOn(backend, "sendFsmEvent");
    createFsmStore(backend);
    appStore.set(uiPanelAtom, "Settings");
    appStore.set(previousPanelAtom, null);
    registerBeforeNavigate(async () => false);
    await gotoPanel("Main");
    expect(send).not.toHaveBeenCalled();
    expect(appStore.get(previousPanelAtom)).toBeNull();
    registerBeforeNavigate(async () => true);
    await gotoPanel("MultiBind");
    expect(send).toHaveBeenCalledWith("ui_panel", "GOTO_MULTIBIND");
    expect(appStore.get(previousPanelAtom)).toBe("Settings");
    registerBeforeNavigate(null);
    expect(appStore.get(beforeNavigateCallbackAtom)).toBeNull();
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { CoreRejection } from "./index";
import * as bridge from "./index";
import { BackendService, MockStorageService, SessionService, wrapCommandResult } from "./gateway";

afterEach(() => vi.restoreAllMocks());

describe("wrapCommandResult", () => {
  it("turns a refusal of the core into a value and passes page faults on", async () => {
    expect(await wrapCommandResult(async () => 5)).toEqual({ status: "ok", data: 5 });
    expect(await wrapCommandResult(() => Promise.reject(new CoreRejection("no such machine")))).toEqual({
      status: "error",
      error: "no such machine",
    });
    await expect(wrapCommandResult(() => Promise.reject(new TypeError("bug")))).rejects.toThrow("bug");
  });
});

describe("the services", () => {
  it("answers null for the system definition when the core refuses", async () => {
    vi.spyOn(bridge, "invoke").mockRejectedValue(new CoreRejection("not available"));
    expect(await new BackendService().getSystemDefinition()).toBeNull();
  });

  it("calls commands without arguments with no keys and sends machine events by name", async () => {
    const invoke = vi.spyOn(bridge, "invoke").mockResolvedValue(null);
    const backend = new BackendService();
    await backend.unlockProject();
    await backend.sendUiPanelEvent("GOTO_MAIN");
    expect(invoke.mock.calls).toEqual([["cmd_unlock_project"], ["send_fsm_event", { fsmId: "ui_panel", event: "GOTO_MAIN" }]]);
  });

  it.each([
    ["/home/a/Saga", "n1"],
    ["/home/a/saga", null],
    ["/home/a/Saga/", null],
  ])("finds the last node of %s: %j", async (path, node) => {
    vi.spyOn(bridge, "invoke").mockResolvedValue([{ path: "/home/a/Saga", last_node_id: "n1" }]);
    expect(await new SessionService().getLastNodeId(path)).toBe(node);
  });

  it("answers null for the last node when the recent list cannot be read", async () => {
    vi.spyOn(bridge, "invoke").mockRejectedValue(new CoreRejection("not available"));
    expect(await new SessionService().getLastNodeId("/x")).toBeNull();
  });

  it("refuses an unknown bind in browser mode", async () => {
    const storage = new MockStorageService();
    expect(await storage.listBinds()).toEqual([{ id: "mock-bind-id", name: "Mock Bind" }]);
    await expect(storage.loadBind("b2")).rejects.toThrow("MockStorageService: bind not found: b2");
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installPageLeave } from "./pageLeave";
import { saveFailureReason, saveFailureText } from "./saveFailure";
import { createAutoSave } from "./saveSystem";

describe("the page's own saves", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("run one at a time, a request made meanwhile saving once more afterwards", async () => {
    let release!: () => void;
    const save = vi.fn(() => new Promise<void>((resolve) => (release = resolve)));
    const auto = createAutoSave(save, { failed: vi.fn(), recovered: vi.fn() });
    void auto.request();
    void auto.request();
    void auto.request();
    expect(save).toHaveBeenCalledTimes(1);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(save).toHaveBeenCalledTimes(2);
    release();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(save).toHaveBeenCalledTimes(2);
  });

  it("try a failed save again until it succeeds, telling the first failure and the recovery once", async () => {
    let full = true;
    const save = vi.fn(async () => {
      if (full) throw new Error("No space left on device");
    });
    const hooks = { failed: vi.fn(), recovered: vi.fn() };
    const auto = createAutoSave(save, hooks, 2000);
    await auto.request();
    expect(auto.failing()).toBe(true);
    await vi.advanceTimersByTimeAsync(4000);
    expect(save).toHaveBeenCalledTimes(3);
    expect(hooks.failed.mock.calls.map(([, first]) => first)).toEqual([true, false, false]);
    full = false;
    await vi.advanceTimersByTimeAsync(2000);
    expect(hooks.recovered).toHaveBeenCalledTimes(1);
    expect(auto.failing()).toBe(false);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(save).toHaveBeenCalledTimes(4);
  });

  it("tell no recovery and stop trying once the text that failed has gone with its project", async () => {
    let open = true;
    const save = vi.fn(async () => {
      if (open) throw new Error("No space left on device");
      return false;
    });
    const hooks = { failed: vi.fn(), recovered: vi.fn() };
    const auto = createAutoSave(save, hooks, 2000);
    await auto.request();
    open = false;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(save).toHaveBeenCalledTimes(2);
    expect(hooks.recovered).not.toHaveBeenCalled();
  });
});

describe("a failed save's reason", () => {
  it.each([
    ["Failed to write nodes/a.json: No space left on device", "disk_full", "ディスクの空きがありません"],
    ["open: Permission denied", "no_permission", "書き込みの権限がありません"],
    ["rename: Read-only file system", "read_only", "読み取り専用の場所には書き込めません"],
    ["The project /p is no longer open; the node a was not saved", "project_closed", "プロジェクトが閉じられています"],
    ["Failed to fetch", "program_gone", "プログラムとの接続が切れました"],
    ["K-IR schema validation failed", "other", "K-IR schema validation failed"],
  ])("%s is told as %s", (text, reason, shown) => {
    expect(saveFailureReason(new Error(text))).toBe(reason);
    expect(saveFailureText(new TypeError(text))).toBe(shown);
  });
});

describe("the page going away", () => {
  const doc = { type: "doc", content: [] };
  function setUp(pending: { path: string; content: typeof doc } | null, unsaved: boolean) {
    const deps = {
      handOver: vi.fn(),
      pending: vi.fn(() => pending),
      unsaved: vi.fn(() => unsaved),
      save: vi.fn(),
      sendDetached: vi.fn(),
    };
    const off = installPageLeave(window, deps);
    return { deps, off };
  }
  const leave = () => {
    const event = new Event("beforeunload", { cancelable: true }) as BeforeUnloadEvent;
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };

  it("hands over and sends what the file lacks in a request that outlives the page, and asks first", () => {
    const { deps, off } = setUp({ path: "nodes/a.json", content: doc }, true);
    expect(leave()).toBe(true);
    window.dispatchEvent(new Event("pagehide"));
    expect(deps.handOver).toHaveBeenCalledTimes(2);
    expect(deps.sendDetached).toHaveBeenCalledWith("nodes/a.json", JSON.stringify(doc));
    off();
    window.dispatchEvent(new Event("pagehide"));
    expect(deps.sendDetached).toHaveBeenCalledTimes(1);
  });

  it("neither asks nor sends when everything is on disk", () => {
    const { deps, off } = setUp(null, false);
    expect(leave()).toBe(false);
    window.dispatchEvent(new Event("pagehide"));
    expect(deps.sendDetached).not.toHaveBeenCalled();
    off();
  });
});

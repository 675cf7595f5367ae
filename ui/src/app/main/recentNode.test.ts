// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createExitHandshake } from "../lifecycle/exitHandshake";
import { RECENT_NODE_DELAY_MS, RecentNodeRecorder } from "./recentNode";

describe("RecentNodeRecorder", () => {
  let writes: Array<[string, string]>;
  let recorder: RecentNodeRecorder;
  beforeEach(() => {
    vi.useFakeTimers();
    writes = [];
    recorder = new RecentNodeRecorder(async (path, nodeId) => void writes.push([path, nodeId]));
  });
  afterEach(() => vi.useRealTimers());

  it("writes only the chapter the writer stays on while browsing", async () => {
    recorder.note("/p", "A");
    await vi.advanceTimersByTimeAsync(RECENT_NODE_DELAY_MS - 1);
    recorder.note("/p", "B");
    await vi.advanceTimersByTimeAsync(RECENT_NODE_DELAY_MS - 1);
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toEqual([["/p", "B"]]);
  });

  it("writes the waiting chapter at once when the application exits, and not again later", async () => {
    const handshake = createExitHandshake({
      call: async () => undefined,
      emit: async () => undefined,
      runExitSave: () => recorder.flush(),
      runBeforeSwitchFlush: async () => undefined,
      providers: () => [() => recorder.flush().then(() => true)],
      log: { info: () => undefined, warn: () => undefined, error: () => undefined, tmp: () => undefined },
    });
    recorder.note("/p", "A");
    await vi.advanceTimersByTimeAsync(RECENT_NODE_DELAY_MS + 1);
    recorder.note("/p", "B");
    await vi.advanceTimersByTimeAsync(300);
    await handshake.handleExit();
    expect(writes).toEqual([
      ["/p", "A"],
      ["/p", "B"],
    ]);
    await vi.advanceTimersByTimeAsync(RECENT_NODE_DELAY_MS);
    expect(writes).toHaveLength(2);
  });

  it("writes the last project's chapter before another project's one waits", async () => {
    recorder.note("/one", "A");
    recorder.note("/two", "B");
    await Promise.resolve();
    expect(writes).toEqual([["/one", "A"]]);
    await vi.advanceTimersByTimeAsync(RECENT_NODE_DELAY_MS);
    expect(writes).toEqual([
      ["/one", "A"],
      ["/two", "B"],
    ]);
  });

  it.each(["pagehide", "visibilitychange"])("writes the waiting chapter when the page goes (%s)", async (event) => {
    const stop = recorder.watchPage(window);
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    recorder.note("/p", "A");
    (event === "pagehide" ? window : document).dispatchEvent(new Event(event));
    await Promise.resolve();
    expect(writes).toEqual([["/p", "A"]]);
    stop();
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
  });

  it("keeps going when the core refuses the record", async () => {
    const failing = new RecentNodeRecorder(async () => Promise.reject(new Error("locked")));
    failing.note("/p", "A");
    await expect(failing.flush()).resolves.toBeUndefined();
  });
});

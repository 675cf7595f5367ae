import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { KestoLogger, createLog, normaliseLevel, type LogEntry } from "./logger";
import { LogCodes, logCodeNames, upperSnake } from "./logCodes";

function recorder() {
  const batches: LogEntry[][] = [];
  let release: (() => void) | null = null;
  let hold = false;
  const send = vi.fn((entries: LogEntry[]) => {
    batches.push(entries);
    if (!hold) return Promise.resolve();
    return new Promise<void>((resolve) => (release = resolve));
  });
  return {
    batches,
    send,
    holdNext: () => void (hold = true),
    release: () => {
      hold = false;
      release?.();
    },
  };
}

describe("KestoLogger", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends 49 entries as one batch after 500 ms and flushes at once on the 50th", async () => {
    const r = recorder();
    const log = createLog(new KestoLogger(r.send, () => 1_700_000_000_999));
    for (let i = 0; i < 49; i++) log.info("AppInfo", `m${i}`);
    await vi.advanceTimersByTimeAsync(499);
    expect(r.send).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(r.batches).toHaveLength(1);
    expect(r.batches[0].map((e) => e.message)).toEqual(Array.from({ length: 49 }, (_, i) => `m${i}`));
    expect(r.batches[0][0]).toEqual({ level: "Info", code: "AppInfo", feature: "UI", message: "m0", timestamp: 1_700_000_000 });

    for (let i = 0; i < 50; i++) log.warn(null, `n${i}`);
    await Promise.resolve();
    expect(r.batches).toHaveLength(2);
    expect(r.batches[1]).toHaveLength(50);
  });

  it("sends an entry queued during a batch in the next batch, 500 ms after that one ends", async () => {
    const r = recorder();
    const logger = new KestoLogger(r.send);
    const log = createLog(logger);
    r.holdNext();
    log.error("UiError", "first");
    await vi.advanceTimersByTimeAsync(500);
    log.error("UiError", "second");
    await vi.advanceTimersByTimeAsync(2000);
    expect(r.batches).toHaveLength(1);
    r.release();
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(499);
    expect(r.batches).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.batches.map((b) => b.map((e) => e.message))).toEqual([["first"], ["second"]]);
  });

  it("prints a refused batch under Lost Logs in order and sends the next one normally", async () => {
    const lines: string[] = [];
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "group").mockImplementation((label) => void lines.push(`group ${label}`));
    vi.spyOn(console, "groupEnd").mockImplementation(() => undefined);
    vi.spyOn(console, "log").mockImplementation((line) => void lines.push(String(line)));
    const send = vi.fn().mockRejectedValueOnce(new Error("refused")).mockResolvedValue(undefined);
    const log = createLog(new KestoLogger(send));
    log.info(null, "a");
    log.warn(null, "b");
    await vi.advanceTimersByTimeAsync(500);
    expect(lines).toEqual(["group Lost Logs", "[Info] a", "[Warn] b"]);
    log.info(null, "c");
    await vi.advanceTimersByTimeAsync(500);
    expect(send).toHaveBeenCalledTimes(2);
    expect(send.mock.calls[1][0].map((e: LogEntry) => e.message)).toEqual(["c"]);
    vi.restoreAllMocks();
  });

  it("tags flow lines, drops debug lines and sends a name the core lacks without a code", async () => {
    const r = recorder();
    const log = createLog(new KestoLogger(r.send));
    log.tmp("Startup", "flow");
    log.debug("never");
    log.error("ExpNotShell", "no shell");
    await vi.advanceTimersByTimeAsync(500);
    expect(r.batches[0].map(({ level, code, feature, message }) => ({ level, code, feature, message }))).toEqual([
      { level: "Info", code: null, feature: "TMP:Startup", message: "flow" },
      { level: "Error", code: null, feature: "UI", message: "[ExpNotShell] no shell" },
    ]);
  });
});

describe("levels and codes", () => {
  it.each([
    ["WARNING ", "Warn"],
    [" warn", "Warn"],
    ["ERROR", "Error"],
    ["debug", "Debug"],
    ["Trace", "Trace"],
    ["loud", "Info"],
    [3, "Info"],
    [null, "Info"],
  ])("level %j is sent as %s", (given, sent) => expect(normaliseLevel(given)).toBe(sent));

  it("maps 95 upper-snake keys to their camel-case names", () => {
    expect(logCodeNames).toHaveLength(95);
    expect(new Set(logCodeNames).size).toBe(95);
    expect(LogCodes.APP_INFO).toBe("AppInfo");
    expect(LogCodes.STG_HASH_SAVE_SUCCESS).toBe("StgHashSaveSuccess");
    expect(upperSnake("UiBinderImportAnalysisFailed")).toBe("UI_BINDER_IMPORT_ANALYSIS_FAILED");
    expect(Object.keys(LogCodes)).toHaveLength(95);
  });
});

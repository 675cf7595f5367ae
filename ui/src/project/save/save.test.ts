import { createStore } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { Log } from "../../base/logging/logger";
import {
  activeSaveShortcutAtom,
  registerBeforeSwitchFlush,
  registerExitSaveHandler,
  registerSaveShortcut,
  runBeforeSwitchFlush,
  runExitSave,
} from "./coordinators";
import { executeProtocol, participantsRegistryAtom, registerParticipant } from "./participants";
import { enqueue, pendingProjectCount, projectQueueKey, whenIdle } from "./writeQueue";

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("projectQueueKey", () => {
  it.each([
    ["/home/a/Novel", "/home/a/Novel"],
    ["/home/a/Novel/", "/home/a/Novel"],
    ["/home/a/Novel/project.json.vpen", "/home/a/Novel"],
    ["file:///home/a/Novel", "/home/a/Novel"],
    ["file:///home/a/%E5%B0%8F%E8%AA%AC/project.json.vpen", "/home/a/小説"],
    ["file:///C:/Novel/Book", "C:/Novel/Book"],
    ["C:\\Novel\\Book\\", "C:/Novel/Book"],
    ["C:/", "C:/"],
    ["/", "/"],
  ])("%s → %s", (path, key) => {
    expect(projectQueueKey(path)).toBe(key);
  });
});

describe("enqueue", () => {
  it("runs a project's writes one at a time in order, whatever the spelling of its path", async () => {
    const order: string[] = [];
    const first = deferred();
    const a = enqueue("/p/Novel", async () => {
      order.push("a start");
      await first.promise;
      order.push("a end");
    });
    const b = enqueue("file:///p/Novel/project.json.vpen", async () => void order.push("b"));
    await Promise.resolve();
    expect(order).toEqual(["a start"]);
    first.resolve();
    await Promise.all([a, b]);
    expect(order).toEqual(["a start", "a end", "b"]);
  });

  it("does not let a failed write block the next, and rejects only its own caller", async () => {
    const spy = vi.spyOn(Log, "error").mockImplementation(() => undefined);
    const failed = enqueue("/p/Fail", async () => {
      throw new Error("disk full");
    });
    const next = enqueue("/p/Fail", async () => 7);
    await expect(failed).rejects.toThrow("disk full");
    await expect(next).resolves.toBe(7);
    expect(spy).toHaveBeenCalledWith("StgInfoGeneric", "Queue task failed for project /p/Fail: disk full");
    spy.mockRestore();
  });

  it("keeps projects independent and forgets drained ones", async () => {
    const blocker = deferred();
    const slow = enqueue("/p/One", () => blocker.promise);
    await expect(enqueue("/p/Two", async () => "two")).resolves.toBe("two");
    let idle = false;
    const waiting = whenIdle("/p/One/").then(() => (idle = true));
    await Promise.resolve();
    expect(idle).toBe(false);
    blocker.resolve();
    await slow;
    await waiting;
    expect(idle).toBe(true);
    await Promise.resolve();
    expect(pendingProjectCount()).toBe(0);
  });
});

describe("participants", () => {
  it("runs every participant at once and removes only its own registration", async () => {
    const store = createStore();
    const started: string[] = [];
    const gate = deferred();
    const offA = registerParticipant("SAVE", "tiptap-a", async () => {
      started.push("a");
      await gate.promise;
    }, store);
    registerParticipant("SAVE", "tiptap-b", async () => void started.push("b"), store);
    const run = executeProtocol("SAVE", store);
    await Promise.resolve();
    expect(started).toEqual(["a", "b"]);
    gate.resolve();
    await run;

    offA();
    offA();
    expect([...(store.get(participantsRegistryAtom).get("SAVE")?.keys() ?? [])]).toEqual(["tiptap-b"]);
  });

  it("drops a protocol without participants and waits for all before reporting a failure", async () => {
    const store = createStore();
    let slowDone = false;
    const off1 = registerParticipant("SAVE", "x", async () => {
      throw new Error("handover failed");
    }, store);
    const off2 = registerParticipant("SAVE", "y", async () => {
      await new Promise((r) => setTimeout(r, 5));
      slowDone = true;
    }, store);
    await expect(executeProtocol("SAVE", store)).rejects.toThrow("handover failed");
    expect(slowDone).toBe(true);
    off1();
    off2();
    expect(store.get(participantsRegistryAtom).has("SAVE")).toBe(false);
    await expect(executeProtocol("LOAD", store)).resolves.toBeUndefined();
  });

  it("keeps a newer registration under the same id when the older one is removed", () => {
    const store = createStore();
    const off = registerParticipant("SAVE", "tiptap-a", async () => undefined, store);
    const newer = async () => undefined;
    registerParticipant("SAVE", "tiptap-a", newer, store);
    off();
    expect(store.get(participantsRegistryAtom).get("SAVE")?.get("tiptap-a")).toBe(newer);
  });
});

describe("coordinators", () => {
  it.each([
    ["before-switch flush", registerBeforeSwitchFlush, runBeforeSwitchFlush],
    ["exit save", registerExitSaveHandler, runExitSave],
  ] as const)("the %s shares one run among concurrent callers, then runs again", async (_n, register, run) => {
    const gate = deferred();
    const handler = vi.fn(() => gate.promise);
    register(handler);
    const one = run();
    const two = run();
    expect(two).toBe(one);
    gate.resolve();
    await Promise.all([one, two]);
    expect(handler).toHaveBeenCalledTimes(1);
    handler.mockImplementation(() => Promise.resolve());
    await run();
    expect(handler).toHaveBeenCalledTimes(2);
    register(null);
  });

  it("a failed flush reaches its callers and does not stick", async () => {
    registerBeforeSwitchFlush(async () => {
      throw new Error("save failed");
    });
    await expect(runBeforeSwitchFlush()).rejects.toThrow("save failed");
    registerBeforeSwitchFlush(async () => undefined);
    await expect(runBeforeSwitchFlush()).resolves.toBeUndefined();
    registerBeforeSwitchFlush(null);
  });

  it("without handlers the flush does nothing and the exit save warns", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(runBeforeSwitchFlush()).resolves.toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
    await expect(runExitSave()).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith("[exitSaveCoordinator] No exit save handler registered");
    warn.mockRestore();
  });

  it("holds the save shortcut handler as a value", () => {
    const store = createStore();
    const handler = async () => undefined;
    registerSaveShortcut(handler, store);
    expect(store.get(activeSaveShortcutAtom)).toBe(handler);
    registerSaveShortcut(null, store);
    expect(store.get(activeSaveShortcutAtom)).toBeNull();
  });
});

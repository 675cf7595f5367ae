import { describe, expect, it } from "vitest";
import { createExitHandshake, type ExitDeps } from "./exitHandshake";

function harness(options: { begin?: () => Promise<unknown>; final?: () => Promise<unknown>; save?: () => Promise<void>; vetoes?: boolean[] } = {}) {
  const order: string[] = [];
  const logs: string[] = [];
  const deps: ExitDeps = {
    call: async (name) => {
      order.push(name);
      if (name === "cmd_begin_app_exit") return (options.begin ?? (async () => null))();
      return (options.final ?? (async () => null))();
    },
    emit: async (event) => void order.push(event),
    runExitSave: async () => {
      order.push("exit-save");
      await (options.save ?? (async () => undefined))();
    },
    runBeforeSwitchFlush: async () => void order.push("flush"),
    providers: () => (options.vetoes ?? [true, true, true]).map((answer) => async () => answer),
    log: {
      info: (_c, text) => void logs.push(text),
      warn: (_c, text) => void logs.push(text),
      error: (_c, text) => void logs.push(text),
      tmp: () => undefined,
    },
  };
  return { exit: createExitHandshake(deps), order, logs };
}

describe("the exit handshake", () => {
  it("starts one exit for two close requests in quick succession", async () => {
    const h = harness();
    await Promise.all([h.exit.handleExit(), h.exit.handleExit()]);
    expect(h.order).toEqual(["cmd_begin_app_exit"]);
  });

  it("falls back to the final shutdown when the core rejects the exit, and stays exiting", async () => {
    const h = harness({ begin: async () => Promise.reject(new Error("no exit service")) });
    await h.exit.handleExit();
    expect(h.order).toEqual(["cmd_begin_app_exit", "cmd_final_shutdown"]);
    expect(h.logs).toContain("cmd_begin_app_exit failed: no exit service");
    expect(h.exit.flags().exiting).toBe(true);
  });

  it("logs a failed fallback too", async () => {
    const h = harness({ begin: async () => Promise.reject(new Error("a")), final: async () => Promise.reject(new Error("b")) });
    await h.exit.handleExit();
    expect(h.logs.slice(-2)).toEqual(["cmd_begin_app_exit failed: a", "Final shutdown fallback failed: b"]);
  });

  it("lets a provider veto the exit and a later request start again", async () => {
    const h = harness({ vetoes: [true, false, true] });
    await h.exit.handleExit();
    expect(h.order).toEqual([]);
    expect(h.logs).toContain("Exit vetoed by a provider.");
    expect(h.exit.flags().exiting).toBe(false);
  });

  it.each([
    ["outside an exit the request flushes", false, ["flush", "auto-save-done"]],
    ["during an exit the request runs the exit save", true, ["cmd_begin_app_exit", "exit-save", "auto-save-done"]],
  ])("%s and answers", async (_case, exiting, order) => {
    const h = harness();
    if (exiting) await h.exit.handleExit();
    await h.exit.onTriggerAutoSave();
    expect(h.order).toEqual(order);
  });

  it("answers later requests at once after the exit save", async () => {
    const h = harness();
    await h.exit.handleExit();
    await h.exit.onTriggerAutoSave();
    await h.exit.onTriggerAutoSave();
    expect(h.order).toEqual(["cmd_begin_app_exit", "exit-save", "auto-save-done", "auto-save-done"]);
  });

  it("answers auto-save-done also when the exit save fails", async () => {
    const h = harness({ save: async () => Promise.reject(new Error("disk full")) });
    await h.exit.handleExit();
    await h.exit.onTriggerAutoSave();
    expect(h.order.at(-1)).toBe("auto-save-done");
    expect(h.logs).toContain("Exit save failed: disk full");
    expect(h.exit.flags().exitSaveDone).toBe(false);
  });
});

it("answers at once when no text node is open, with the coordinator's warning", async () => {
  const { runExitSave, runBeforeSwitchFlush, registerExitSaveHandler } = await import("../../project/save");
  registerExitSaveHandler(null);
  const warnings: unknown[] = [];
  const warn = console.warn;
  console.warn = (...args: unknown[]) => void warnings.push(args[0]);
  try {
    const emitted: string[] = [];
    const exit = createExitHandshake({
      call: async () => null,
      emit: async (event) => void emitted.push(event),
      runExitSave,
      runBeforeSwitchFlush,
      providers: () => [],
      log: { info: () => undefined, warn: () => undefined, error: () => undefined, tmp: () => undefined },
    });
    await exit.handleExit();
    await exit.onTriggerAutoSave();
    expect(emitted).toEqual(["auto-save-done"]);
    expect(warnings).toEqual(["[exitSaveCoordinator] No exit save handler registered"]);
  } finally {
    console.warn = warn;
  }
});

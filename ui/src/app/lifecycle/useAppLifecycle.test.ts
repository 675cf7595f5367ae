// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({
  calls: [] as string[],
  handlers: new Map<string, () => void>(),
}));
vi.mock("../../shell", () => ({
  invoke: vi.fn(async (name: string) => void shell.calls.push(name)),
  emit: vi.fn(async (event: string) => void shell.calls.push(event)),
  listen: (event: string, handler: () => void) => (shell.handlers.set(event, handler), () => undefined),
  isInShell: () => true,
}));
vi.mock("../../project/save", () => ({
  runExitSave: async () => void shell.calls.push("exit-save"),
  runBeforeSwitchFlush: async () => void shell.calls.push("switch-flush"),
}));

import { keyProvider } from "../../activity/providers";
import { useAppLifecycle } from "./useAppLifecycle";

const until = async (done: () => boolean) => {
  while (!done()) await new Promise((resolve) => setTimeout(resolve, 0));
};

afterEach(() => void (shell.calls.length = 0));

describe("the exit and the presses still waiting to be sent", () => {
  it.each([
    ["closing the window sends them before the core's exit begins", "app-exit-requested", "cmd_begin_app_exit", ["wr_push_keys", "cmd_begin_app_exit"]],
    ["a save the core asks for sends them first", "trigger-auto-save", "auto-save-done", ["wr_push_keys", "switch-flush", "auto-save-done"]],
  ])("%s", async (_name, event, last, order) => {
    const view = renderHook(() => useAppLifecycle());
    void keyProvider.incrementKeys("p-1", 1, "TiptapEditor");
    shell.handlers.get(event)!();
    await until(() => shell.calls.includes(last));
    expect(shell.calls).toEqual(order);
    view.unmount();
  });
});

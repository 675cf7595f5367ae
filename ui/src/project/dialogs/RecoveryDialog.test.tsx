// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { activation } from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { ctxActiveNodeIdAtom } from "../contextAtoms";
import { RecoveryDialog } from "./RecoveryDialog";

const copy = { id: "c1", relPath: "nodes/a.json", content: "{}", savedAt: "2026-12-17T10:00:00Z" };
let shownPath: string | null | undefined;

vi.mock("../../shell/call", () => ({
  call: vi.fn(async (name: string) => (name === "cmd_list_recovery_copies" ? [copy] : null)),
}));
vi.mock("../save", () => ({ enqueue: (_path: string, work: () => Promise<unknown>) => work() }));
vi.mock("../../editor/context/saveSystem", () => ({
  getActiveSession: () => (shownPath === undefined ? null : { asset: () => (shownPath === null ? null : { path: shownPath }) }),
}));

afterEach(() => {
  cleanup();
  projectStore.set(ctxActiveNodeIdAtom, { nodeId: null, uuid: "" });
});

describe("restoring a kept text", () => {
  it.each([
    { name: "the node on screen", shown: "nodes/a.json", reopened: true },
    { name: "a node still loading its file", shown: null, reopened: true },
    { name: "no editor yet", shown: undefined, reopened: true },
    { name: "another node on screen", shown: "nodes/b.json", reopened: false },
  ])("opens afresh $name: $reopened", async ({ shown, reopened }) => {
    shownPath = shown;
    const before = activation("n1");
    projectStore.set(ctxActiveNodeIdAtom, before);
    render(<RecoveryDialog projectPath="/p" />);
    const restore = await screen.findByTestId("recovery-restore");
    await act(async () => void fireEvent.click(restore));
    await vi.waitFor(() => expect(screen.queryByTestId("recovery-restore")).toBeNull());
    const after = projectStore.get(ctxActiveNodeIdAtom);
    expect(after.nodeId).toBe("n1");
    expect(after.uuid !== before.uuid).toBe(reopened);
  });
});

import { createStore } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { idleControllers } from "../project/projectContext";
import { ctxActiveBindAtom, ctxPathAtom, ctxTrushBindAtom, ctxTrushReadyAtom } from "../project/contextAtoms";
import { whenIdle } from "../project/save/writeQueue";
import type { BindRecord } from "../shell/gateway";
import { createBindActions } from "./actions";
import { bindOf } from "./model/testBinds";
import { emptyTrash } from "./model/types";

const saved: string[] = [];
vi.mock("./calls", () => ({
  saveBind: vi.fn(async (bind: { id: string; edges: unknown[] }) => void saved.push(`${bind.id}:${bind.edges.length}`)),
}));

const asRecord = (b: unknown) => b as BindRecord;

function setUp(trashReady: boolean) {
  const store = createStore();
  store.set(ctxPathAtom, "/novel");
  store.set(ctxActiveBindAtom, asRecord(bindOf("b", [["root", "x", "0|1:"], ["root", "y", "0|2:"]])));
  store.set(ctxTrushBindAtom, trashReady ? asRecord(emptyTrash()) : null);
  store.set(ctxTrushReadyAtom, trashReady);
  return { store, actions: createBindActions(idleControllers, store as never) };
}

describe("the bind operations", () => {
  it("send nothing to the trash until the project's trash bind has loaded", () => {
    const { store, actions } = setUp(false);
    expect(actions.deleteNode("x")).toBeUndefined();
    expect(Object.keys((store.get(ctxActiveBindAtom) as BindRecord).nodes)).toEqual(["x", "y"]);
  });

  it("show a trash move at once and save the bind before the trash, in the order of the moves", async () => {
    saved.length = 0;
    const { store, actions } = setUp(true);
    actions.deleteNode("x");
    actions.deleteNode("y");
    expect(Object.keys((store.get(ctxActiveBindAtom) as BindRecord).nodes)).toEqual([]);
    expect(Object.keys((store.get(ctxTrushBindAtom) as BindRecord).nodes)).toEqual(["x", "y"]);
    await whenIdle("/novel");
    expect(saved).toEqual(["b:1", "trush:1", "b:0", "trush:2"]);
  });

  it("undo brings back the order but leaves a trashed node in the trash", () => {
    const { store, actions } = setUp(true);
    actions.deleteNode("x");
    actions.undo();
    expect(Object.keys((store.get(ctxActiveBindAtom) as BindRecord).nodes)).toEqual(["y"]);
    expect(Object.keys((store.get(ctxTrushBindAtom) as BindRecord).nodes)).toEqual(["x"]);
  });
});

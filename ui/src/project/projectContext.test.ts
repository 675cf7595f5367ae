import { createStore } from "jotai";
import { describe, expect, it, vi } from "vitest";
import type { BindRecord, Storage } from "../shell/gateway";
import { ctxActiveBindAtom, ctxActiveNodeIdAtom, ctxBindsAtom, ctxPathAtom, ctxTrushBindAtom, ctxTrushReadyAtom } from "./contextAtoms";
import { createProjectContext, idleControllers, type Controllers } from "./projectContext";

const bind = (id: string): BindRecord => ({ id, name: id, nodes: {} });

function setup(loadBind: Storage["loadBind"] = async (id) => bind(id)) {
  const store = createStore();
  const flush = vi.fn(async () => undefined);
  let controllers: Controllers = idleControllers;
  const storage: Storage = { listBinds: async () => [], loadBind, loadAssets: async () => ({ assets: {} }) };
  const ctx = createProjectContext(storage, (c) => (controllers = c), flush, store);
  return { store, flush, ctx, controllers: () => controllers };
}

const payload = (path: string, initialNodeId: string | null = null) => ({
  path,
  assets: {},
  binds: [bind("b1"), bind("b2")],
  activeBind: bind("b1"),
  initialNodeId,
});

describe("the project context", () => {
  it("leaves no node active without an initial node and does nothing for the active id", async () => {
    const { store, ctx, flush } = setup();
    ctx.handle.provideProject(payload("/p"));
    expect(store.get(ctxActiveNodeIdAtom)).toEqual({ nodeId: null, uuid: "" });
    await ctx.handle.openNode("n1");
    const first = store.get(ctxActiveNodeIdAtom);
    await ctx.handle.openNode("n1");
    expect(store.get(ctxActiveNodeIdAtom)).toBe(first);
    expect(flush).not.toHaveBeenCalled();
  });

  it("activates two quick openings in call order, flushing before the second", async () => {
    const { store, ctx, flush } = setup();
    const order: string[] = [];
    flush.mockImplementation(async () => void order.push(`flush with ${store.get(ctxActiveNodeIdAtom).nodeId}`));
    ctx.handle.provideProject(payload("/p"));
    await Promise.all([ctx.handle.openNode("A"), ctx.handle.openNode("B")]);
    expect(order).toEqual(["flush with A"]);
    expect(store.get(ctxActiveNodeIdAtom).nodeId).toBe("B");
  });

  it("replaces a known bind in place and ignores an unknown one", () => {
    const { store, ctx, controllers } = setup();
    ctx.handle.provideProject(payload("/p"));
    controllers().notifyBindUpdated({ ...bind("b1"), name: "renamed" });
    controllers().notifyBindUpdated(bind("b9"));
    expect(store.get(ctxBindsAtom).map((b) => b.name)).toEqual(["renamed", "b2"]);
    expect(store.get(ctxActiveBindAtom)?.name).toBe("renamed");
  });

  it("holds trash operations back until this project's own trash bind has arrived", async () => {
    const pending = new Map<string, (b: BindRecord) => void>();
    let call = 0;
    const { store, ctx } = setup(
      (id) =>
        new Promise((resolve) => {
          call += 1;
          pending.set(`${id}#${call}`, resolve);
        }),
    );
    ctx.handle.provideProject(payload("/first"));
    ctx.handle.provideProject(payload("/second"));
    expect(store.get(ctxTrushReadyAtom)).toBe(false);
    pending.get("trush#1")!({ ...bind("trush"), name: "first's trash" });
    await Promise.resolve();
    expect(store.get(ctxTrushBindAtom)).toBeNull();
    expect(store.get(ctxTrushReadyAtom)).toBe(false);
    pending.get("trush#2")!({ ...bind("trush"), name: "second's trash" });
    await Promise.resolve();
    expect(store.get(ctxTrushBindAtom)?.name).toBe("second's trash");
    expect(store.get(ctxTrushReadyAtom)).toBe(true);
  });

  it("clears everything and reinstates the idle controllers", async () => {
    const { store, ctx, controllers } = setup();
    ctx.handle.provideProject(payload("/p", "n1"));
    expect(controllers()).not.toBe(idleControllers);
    ctx.handle.clearProject();
    expect(store.get(ctxPathAtom)).toBeNull();
    expect(store.get(ctxBindsAtom)).toEqual([]);
    expect(controllers()).toBe(idleControllers);
  });
});

import { createStore } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { idleControllers, type Controllers } from "../project/projectContext";
import { ctxActiveBindAtom, ctxAssetsAtom, ctxPathAtom, ctxTrushBindAtom, ctxTrushReadyAtom } from "../project/contextAtoms";
import { whenIdle } from "../project/save/writeQueue";
import type { BindRecord } from "../shell/gateway";
import { createBindActions } from "./actions";
import { bindOf } from "./model/testBinds";
import { emptyTrash } from "./model/types";

const saved: string[] = [];
const assetWrites: unknown[] = [];
let failAssetWrite = false;
vi.mock("./calls", () => ({
  saveBind: vi.fn(async (bind: { id: string; edges: unknown[] }) => void saved.push(`${bind.id}:${bind.edges.length}`)),
  saveAssetCall: vi.fn(async (asset: unknown) => {
    if (failAssetWrite) throw new Error("disk full");
    assetWrites.push(asset);
  }),
  loadAssetsCall: vi.fn(async () => ({ assets: { c: { id: "c", title: "from disk", meta: { subtype: "section" } } } })),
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

  it("change the export state of a node in a bind that is not the active one, and save that bind", async () => {
    saved.length = 0;
    const { store, actions } = setUp(true);
    const other = bindOf("other", [["root", "z", "0|1:"]]);
    const next = actions.changeExportState("z", "ready", other);
    expect(next?.nodes.z.export_state).toBe("ready");
    expect((store.get(ctxActiveBindAtom) as BindRecord).id).toBe("b");
    await whenIdle("/novel");
    expect(saved).toEqual(["other:1"]);
  });

  describe("changing a chapter into a section", () => {
    const chapter = { id: "c", title: "第一章", updated_at: "2020-01-01T00:00:00Z", meta: { subtype: "chapter", width: 3 } };
    function withAssets() {
      const store = createStore();
      store.set(ctxPathAtom, "/novel");
      store.set(ctxAssetsAtom, { c: chapter });
      const shown: unknown[] = [];
      const controllers: Controllers = { ...idleControllers, notifyAssetsUpdated: (assets) => (shown.push(assets), store.set(ctxAssetsAtom, assets)) };
      return { store, shown, actions: createBindActions(controllers, store as never) };
    }

    it("shows the new kind at once, keeps the other meta keys, writes it and then reloads the records", async () => {
      assetWrites.length = 0;
      failAssetWrite = false;
      const { store, shown, actions } = withAssets();
      const done = actions.changeHierarchySubtype("c", "section");
      const now = store.get(ctxAssetsAtom).c as typeof chapter;
      expect(now.meta).toEqual({ subtype: "section", width: 3 });
      expect(now.updated_at > chapter.updated_at).toBe(true);
      await done;
      expect(assetWrites).toEqual([now]);
      expect(shown).toHaveLength(2);
      expect(store.get(ctxAssetsAtom).c.title).toBe("from disk");
    });

    it("logs a failed write without raising and keeps showing the new kind", async () => {
      failAssetWrite = true;
      const { store, actions } = withAssets();
      await expect(actions.changeHierarchySubtype("c", "section")).resolves.toBeUndefined();
      expect((store.get(ctxAssetsAtom).c as typeof chapter).meta.subtype).toBe("section");
      failAssetWrite = false;
    });
  });
});

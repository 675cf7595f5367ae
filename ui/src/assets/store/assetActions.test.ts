import { describe, expect, it } from "vitest";
import { createAssetActions, type AssetRecords } from "./assetActions";

// A core that answers from a table of records, slowly or failing on demand.
function fakeCore(initial: AssetRecords) {
  let records = { ...initial };
  const calls: string[] = [];
  const failing = new Set<string>();
  let shown: AssetRecords = { ...initial };
  const forgotten: string[] = [];
  const deps = {
    projectPath: () => "/novel",
    records: () => shown,
    notifyAssetsUpdated: (assets: AssetRecords) => void (shown = assets),
    forget: (ids: string[]) => void forgotten.push(...ids),
    invoke: async (name: string, args: Record<string, unknown> = {}) => {
      calls.push(name);
      await new Promise((r) => setTimeout(r, name === "cmd_register_asset" ? 20 : 1));
      if (failing.has(name)) throw new Error(`${name} refused`);
      if (name === "cmd_load_assets") return { assets: records };
      if (name === "cmd_register_asset") {
        const id = `a${Object.keys(records).length}`;
        const record = { id, title: args.title ?? "untitled", path: args.input };
        records = { ...records, [id]: record };
        return record;
      }
      if (name === "cmd_rename_asset") {
        const id = String(args.assetId);
        records = { ...records, [id]: { ...records[id], title: args.newTitle } };
      }
      if (name === "cmd_delete_asset") {
        const { [String(args.assetId)]: _gone, ...rest } = records;
        records = rest;
      }
      return null;
    },
  };
  return { deps, calls, failing, shown: () => shown, forgotten };
}

describe("asset actions", () => {
  it("run back to back in order, the second seeing the first's reload", async () => {
    const core = fakeCore({});
    const actions = createAssetActions(core.deps);
    const registered = actions.registerAsset("/p/a.png", "image", "A");
    const renamed = actions.renameAsset("a0", "B");
    const record = await registered;
    await renamed;
    expect(record?.id).toBe("a0");
    expect(core.calls).toEqual(["cmd_register_asset", "cmd_load_assets", "cmd_rename_asset", "cmd_load_assets"]);
    expect(core.shown().a0.title).toBe("B");
  });

  it("a failing register returns nothing and leaves the list unchanged", async () => {
    const core = fakeCore({ x: { id: "x", title: "X" } });
    core.failing.add("cmd_register_asset");
    const actions = createAssetActions(core.deps);
    await expect(actions.registerAsset("http://e/a.png", "image")).resolves.toBeNull();
    expect(core.shown()).toEqual({ x: { id: "x", title: "X" } });
    expect(core.calls).toEqual(["cmd_register_asset"]);
  });

  it("a failing delete raises to the caller; a successful one forgets the node caches", async () => {
    const core = fakeCore({ x: { id: "x" }, y: { id: "y" } });
    const actions = createAssetActions(core.deps);
    await actions.deleteAsset("y");
    expect(core.forgotten).toEqual(["y"]);
    expect(Object.keys(core.shown())).toEqual(["x"]);
    core.failing.add("cmd_delete_asset");
    await expect(actions.deleteAsset("x")).rejects.toThrow("refused");
  });

  it("a failing reload keeps the old records", async () => {
    const core = fakeCore({ x: { id: "x", title: "X" } });
    core.failing.add("cmd_load_assets");
    const actions = createAssetActions(core.deps);
    await actions.renameAsset("x", "Y");
    expect(core.shown().x.title).toBe("X");
  });

  it("does nothing without a project", async () => {
    const core = fakeCore({});
    const actions = createAssetActions({ ...core.deps, projectPath: () => null });
    await expect(actions.registerAsset("/a.png", "image")).resolves.toBeNull();
    expect(core.calls).toEqual([]);
  });

  it("a note replaces the record once saved, with a fresh updated_at", async () => {
    const core = fakeCore({ x: { id: "x", note: "", updated_at: "2000-01-01T00:00:00.000Z" } });
    const actions = createAssetActions(core.deps);
    await actions.updateAssetNote("x", "moonlit");
    expect(core.shown().x.note).toBe("moonlit");
    expect(core.shown().x.updated_at).not.toBe("2000-01-01T00:00:00.000Z");
  });
});

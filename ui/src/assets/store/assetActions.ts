import { Log } from "../../base/logging/logger";
import { enqueue } from "../../project/save/writeQueue";
import type { AssetMetadata, ConsistencyReport } from "../../shell/commandTypes";

export type AssetRecords = Record<string, Record<string, unknown>>;

export interface AssetActionDeps {
  projectPath(): string | null;
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  records(): AssetRecords;
  notifyAssetsUpdated(assets: AssetRecords): void;
  // Drops deleted assets' documents from the page's node caches.
  forget(assetIds: string[]): void;
}

const text = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The operations that change asset records. Each runs on the project's write
// queue, behind every node and bind write started before it, and reloads the
// records afterwards so that the next operation sees its result.
export function createAssetActions(deps: AssetActionDeps) {
  const queued = <T>(task: () => Promise<T>): Promise<T | undefined> => {
    const path = deps.projectPath();
    if (path === null) return Promise.resolve(undefined);
    return enqueue(path, task);
  };

  const reload = async () => {
    try {
      const reply = (await deps.invoke("cmd_load_assets")) as { assets?: AssetRecords };
      deps.notifyAssetsUpdated(reply.assets ?? {});
    } catch (error) {
      Log.error("AppInfo", `Failed to refresh assets from storage: ${text(error)}`);
    }
  };

  // Runs a command, reloads, and hands back its reply; `fail` decides what a
  // failure becomes (null, or raised to the caller).
  const change = async <T>(
    name: string,
    args: Record<string, unknown>,
    failure: string,
    raise: boolean,
  ): Promise<T | null> => {
    const result = await queued(async () => {
      try {
        const reply = (await deps.invoke(name, args)) as T;
        await reload();
        return { ok: true as const, reply };
      } catch (error) {
        Log.error("AppInfo", `${failure}${text(error)}`);
        if (raise) throw error;
        return { ok: false as const };
      }
    });
    return result?.ok ? result.reply : null;
  };

  return {
    reload: () => queued(reload),
    registerAsset: (input: string, assetType: string, title?: string) =>
      change<AssetMetadata>(
        "cmd_register_asset",
        { input, assetType, title: title && title.trim() !== "" ? title : null },
        "Failed to register asset: ",
        false,
      ),
    deleteAsset: async (assetId: string) => {
      await queued(async () => {
        try {
          await deps.invoke("cmd_delete_asset", { assetId });
        } catch (error) {
          Log.error("UiAssetDeleteFailed", `Failed to delete asset ${assetId}: ${text(error)}`);
          throw error;
        }
        await reload();
        deps.forget([assetId]);
      });
    },
    renameAsset: async (assetId: string, newTitle: string) => {
      await queued(async () => {
        try {
          await deps.invoke("cmd_rename_asset", { assetId, newTitle });
        } catch (error) {
          Log.error("UiAssetRenameFailed", `Failed to rename asset ${assetId}: ${text(error)}`);
          throw error;
        }
        await reload();
      });
    },
    scanConsistency: () => change<ConsistencyReport>("cmd_scan_project_consistency", {}, "Consistency scan failed: ", true),
    saveImageBinary: (data: Uint8Array, extension: string) =>
      change<AssetMetadata>(
        "cmd_save_image_binary",
        { data: Array.from(data), extension },
        "Failed to save image binary: ",
        false,
      ),
    reconnectAsset: (assetId: string, input: string, removePreviousResource = true) =>
      change<AssetMetadata>(
        "cmd_reconnect_asset",
        { assetId, input, removePreviousResource },
        "Failed to reconnect asset: ",
        false,
      ),
    internalizeAsset: (assetId: string) =>
      change<AssetMetadata>("cmd_internalize_asset", { assetId }, "Failed to internalize asset: ", true),
    externalizeAsset: (assetId: string, targetPath: string, removeOriginal = true) => {
      Log.info("AppInfo", `Externalizing asset ${assetId} of ${deps.projectPath() ?? ""} to ${targetPath}`);
      return change<AssetMetadata>(
        "cmd_externalize_asset",
        { assetId, targetPath, removeOriginal },
        "Failed to externalize asset: ",
        true,
      );
    },
    updateAssetNote: async (assetId: string, note: string) => {
      await queued(async () => {
        const record = deps.records()[assetId];
        if (record === undefined) return;
        const asset = { ...record, note, updated_at: new Date().toISOString() };
        try {
          await deps.invoke("cmd_save_asset", { asset });
        } catch (error) {
          Log.error("AppInfo", `Failed to update asset note: ${text(error)}`);
          throw error;
        }
        deps.notifyAssetsUpdated({ ...deps.records(), [assetId]: asset });
      });
    },
    // A node's to-do list, written into its record. The list is shown at
    // once; a failed write raises and leaves it shown.
    saveAssetTodos: async (assetId: string, todos: unknown[]) => {
      const record = deps.records()[assetId];
      if (record === undefined) return;
      deps.notifyAssetsUpdated({ ...deps.records(), [assetId]: { ...record, todos } });
      await queued(async () => {
        const current = deps.records()[assetId] ?? record;
        const asset = { ...current, todos, updated_at: new Date().toISOString() };
        await deps.invoke("cmd_save_asset", { asset });
      });
    },
  };
}

export type AssetActions = ReturnType<typeof createAssetActions>;

import type { AssetMetadata } from "../../../shell/commandTypes";
import { Log } from "../../../app/logging/logger";
import { projectStore } from "../../../app/state/stores";
import { ctxAssetsAtom, ctxPathAtom } from "../../../project/contextAtoms";
import { enqueue } from "../../../project/save";
import { invoke } from "../../../shell";

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Runs an asset command in the project's write queue and puts the new record
// into the asset table; a failure is logged and gives null, never a throw.
async function createAsset(what: string, run: () => Promise<AssetMetadata>): Promise<AssetMetadata | null> {
  const path = projectStore.get(ctxPathAtom);
  if (path === null) return null;
  try {
    const record = await enqueue(path, run);
    projectStore.set(ctxAssetsAtom, (assets) => ({ ...assets, [record.id]: { ...record } }));
    return record;
  } catch (error) {
    Log.error("AppInfo", `Failed to ${what}: ${message(error)}`);
    return null;
  }
}

export interface ImageAssetOperations {
  saveImageBytes: (bytes: Uint8Array, extension: string) => Promise<AssetMetadata | null>;
  registerImage: (input: string) => Promise<AssetMetadata | null>;
}

export const coreImageAssets: ImageAssetOperations = {
  saveImageBytes: (bytes, extension) =>
    createAsset("save a pasted picture", () => invoke<AssetMetadata>("cmd_save_image_binary", { data: Array.from(bytes), extension })),
  registerImage: (input) =>
    createAsset("register a picture", () => invoke<AssetMetadata>("cmd_register_asset", { input, assetType: "image", title: null })),
};

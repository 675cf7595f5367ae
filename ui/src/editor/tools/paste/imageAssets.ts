import type { AssetMetadata } from "../../../shell/commandTypes";
import { Log } from "../../../base/logging/logger";
import { projectStore } from "../../../base/state/stores";
import { ctxAssetsAtom, ctxPathAtom } from "../../../project/contextAtoms";
import { enqueue } from "../../../project/save";
import { invoke } from "../../../shell";
import { byteList } from "./pictures";
import { tellPictureNotSaved } from "./refusedFiles";

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Runs an asset command in the project's write queue and puts the new record
// into the asset table; a failure is logged, told on screen and gives null,
// never a throw.
async function createAsset(what: string, run: () => Promise<AssetMetadata>): Promise<AssetMetadata | null> {
  const path = projectStore.get(ctxPathAtom);
  if (path === null) return null;
  try {
    const record = await enqueue(path, run);
    projectStore.set(ctxAssetsAtom, (assets) => ({ ...assets, [record.id]: { ...record } }));
    return record;
  } catch (error) {
    Log.error("AppInfo", `Failed to ${what}: ${message(error)}`);
    tellPictureNotSaved();
    return null;
  }
}

export interface ImageAssetOperations {
  saveImageBytes: (bytes: Uint8Array, extension: string) => Promise<AssetMetadata | null>;
  registerImage: (input: string) => Promise<AssetMetadata | null>;
}

export const coreImageAssets: ImageAssetOperations = {
  // The list is built before the picture takes its turn in the write queue,
  // so the saves queued behind it do not wait for that.
  saveImageBytes: async (bytes, extension) => {
    const data = await byteList(bytes);
    return createAsset("save a pasted picture", () => invoke<AssetMetadata>("cmd_save_image_binary", { data, extension }));
  },
  registerImage: (input) =>
    createAsset("register a picture", () => invoke<AssetMetadata>("cmd_register_asset", { input, assetType: "image", title: null })),
};

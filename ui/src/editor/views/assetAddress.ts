import { ctxAssetsAtom, ctxPathAtom } from "../../project/contextAtoms";
import { projectStore } from "../../base/state/stores";
import { resolveAssetUrl } from "../../assets/store/resolveAssetUrl";

// The media address of an asset of the open project, or null: the asset
// store's one rule, so the editor and the asset manager never disagree.
export function assetMediaAddress(assetId: string | null | undefined): string | null {
  if (!assetId) return null;
  const record = projectStore.get(ctxAssetsAtom)[assetId];
  return resolveAssetUrl(projectStore.get(ctxPathAtom), record);
}

// Whether a picture of the open project that fails may be asked for again:
// a file of the writer's, not a web address.
export function assetMediaRetriable(assetId: string | null | undefined): boolean {
  if (!assetId) return false;
  return projectStore.get(ctxAssetsAtom)[assetId]?.source !== "web";
}

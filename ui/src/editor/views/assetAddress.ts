import { ctxAssetsAtom, ctxPathAtom } from "../../project/contextAtoms";
import { projectStore } from "../../app/state/stores";
import { resolveAssetUrl } from "../../assets/store/resolveAssetUrl";

// The media address of an asset of the open project, or null: the asset
// store's one rule, so the editor and the asset manager never disagree.
export function assetMediaAddress(assetId: string | null | undefined): string | null {
  if (!assetId) return null;
  const record = projectStore.get(ctxAssetsAtom)[assetId];
  return resolveAssetUrl(projectStore.get(ctxPathAtom), record);
}

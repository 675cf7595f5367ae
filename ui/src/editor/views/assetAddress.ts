import { ctxAssetsAtom, ctxPathAtom } from "../../project/contextAtoms";
import { projectStore } from "../../app/state/stores";
import { assetUrl } from "../../shell";

// Where the page shows an asset's media: a web asset only over HTTPS, a
// relative one under the project folder, an absolute one where it is.
export function mediaAddress(path: string, projectPath: string | null, toUrl: (path: string) => string = assetUrl): string | null {
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(path)) return /^https:\/\//i.test(path) ? path : null;
  if (path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path)) return toUrl(path);
  if (projectPath === null || path === "") return null;
  return toUrl(`${projectPath.replace(/\/+$/, "")}/${path}`);
}

// The media address of an asset of the open project, or null.
export function assetMediaAddress(assetId: string | null | undefined): string | null {
  if (!assetId) return null;
  const record = projectStore.get(ctxAssetsAtom)[assetId];
  const path = record?.path;
  if (typeof path !== "string") return null;
  return mediaAddress(path, projectStore.get(ctxPathAtom));
}

import { assetUrl } from "../../shell";

// The fields of an asset record the display address depends on.
export interface AddressedAsset {
  source?: unknown;
  path?: unknown;
}

// A project folder or file path as the page may hold it ("file:///C:/Novel",
// "  /home/a/Book ") made a plain path: the scheme dropped and
// percent-decoded, and the "/" in front of a drive letter removed.
export function cleanLocalPath(path: string): string {
  let clean = path.trim();
  if (clean.startsWith("file://")) {
    clean = clean.slice("file://".length);
    try {
      clean = decodeURIComponent(clean);
    } catch {
      // A stray "%" stays as written.
    }
    if (/^\/[A-Za-z]:/.test(clean)) clean = clean.slice(1);
  }
  return clean;
}

// The local file a non-web asset's media lies in, or null.
export function assetFilePath(projectPath: string | null, asset: AddressedAsset): string | null {
  if (projectPath === null || typeof asset.path !== "string") return null;
  if (asset.source === "relative") {
    const folder = cleanLocalPath(projectPath).replace(/\/+$/, "");
    return `${folder}/${asset.path.replace(/^\/+/, "")}`;
  }
  return cleanLocalPath(asset.path);
}

// Where the web view shows an asset's media: a web asset only over https (a
// plain http page would mix insecure content into the window), anything else
// through the shell's asset protocol. Null when it cannot be shown.
export function resolveAssetUrl(
  projectPath: string | null,
  asset: AddressedAsset | null | undefined,
  toUrl: (path: string) => string = assetUrl,
): string | null {
  if (asset === null || asset === undefined) return null;
  if (asset.source === "web") {
    if (typeof asset.path !== "string") return null;
    try {
      return new URL(asset.path).protocol === "https:" ? asset.path : null;
    } catch {
      return null;
    }
  }
  try {
    const file = assetFilePath(projectPath, asset);
    return file === null ? null : toUrl(file);
  } catch {
    return null;
  }
}

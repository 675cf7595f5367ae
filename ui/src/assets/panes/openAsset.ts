import { invoke } from "../../shell";

type Raw = Record<string, unknown>;

// Opens an asset's file, or the folder holding it, with the desktop's own
// programs. The core names the file from the record and refuses what the
// writer did not put there (outside the project, hidden, a program); the
// shell's opener checks again before launching.
export async function openAssetFile(record: Raw, what: "file" | "folder"): Promise<void> {
  if (record.source === "web") {
    const address = typeof record.path === "string" ? record.path : "";
    if (!/^https:\/\//i.test(address)) throw new Error("Only https addresses are opened");
    await invoke("plugin:opener|open_url", { url: address });
    return;
  }
  const path = await invoke<string>("cmd_asset_file_to_open", { assetId: record.id, folder: what === "folder" });
  await invoke("plugin:opener|open_path", { path });
}

// Files the web view cannot draw; they are opened in their own application.
export function isUnpreviewable(path: unknown): boolean {
  return typeof path === "string" && /\.(psd|clip)$/i.test(path);
}

export function formatBytes(size: number): string {
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${(size / 1024).toFixed(1)} KB`;
  return `${(size / 1024 / 1024).toFixed(1)} MB`;
}

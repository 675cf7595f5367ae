import { assetUrl, invoke, isNativeWindow } from "../../shell";

type Raw = Record<string, unknown>;

// Where an asset's file is opened: with the desktop's programs in the
// program's window; in a new tab of the browser over loopback, where a
// folder cannot be shown at all.
export interface Openers {
  inBrowser: boolean;
  folder: boolean;
}

export function assetOpeners(nativeWindow: boolean = isNativeWindow()): Openers {
  return { inBrowser: !nativeWindow, folder: nativeWindow };
}

// Opens an asset's file, or the folder holding it. The core names the file
// from the record and refuses what the writer did not put there (outside the
// project, hidden, a program); the shell's opener checks again before
// launching, and the loopback server before serving it to the browser.
export async function openAssetFile(record: Raw, what: "file" | "folder", openers: Openers = assetOpeners()): Promise<void> {
  if (what === "folder" && !openers.folder) throw new Error("A folder cannot be opened from the browser");
  if (record.source === "web") {
    const address = typeof record.path === "string" ? record.path : "";
    if (!/^https:\/\//i.test(address)) throw new Error("Only https addresses are opened");
    if (openers.inBrowser) return openTab(address);
    await invoke("plugin:opener|open_url", { url: address });
    return;
  }
  const path = await invoke<string>("cmd_asset_file_to_open", { assetId: record.id, folder: what === "folder" });
  if (openers.inBrowser) return openTab(assetUrl(path));
  await invoke("plugin:opener|open_path", { path });
}

function openTab(address: string): void {
  // A blocked pop-up gives no window: said as a failure, never silence.
  const tab = window.open(address, "_blank");
  if (tab === null) throw new Error("The browser did not open a new tab");
  tab.opener = null;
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

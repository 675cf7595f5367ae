import { ASSET_PICKER_EXTENSIONS, type PickableType } from "./fileFilters";

// A check's outcome: null when it passes, else the message key and its values.
export type CheckResult = { key: string; values?: Record<string, string> } | null;

const REFUSED = /[/\\:*?"<>|]/;

export function fileNameOf(path: string): string {
  return path.replace(/\\/g, "/").split("/").pop() ?? "";
}

// The title a chosen file suggests: its name without the last extension.
export function titleOfFile(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

export function checkFile(path: string | null, name: string, type: PickableType): CheckResult {
  if (!path) return { key: "asset.picker.check.no_path" };
  if (name === "") return { key: "asset.picker.check.no_name" };
  if (REFUSED.test(name)) return { key: "asset.picker.check.bad_character" };
  const dot = name.lastIndexOf(".");
  const extension = dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
  const allowed: readonly string[] = ASSET_PICKER_EXTENSIONS[type];
  if (!allowed.includes(extension)) return { key: "asset.picker.check.bad_extension", values: { allowed: allowed.join(", ") } };
  return null;
}

export type AddressCheck = { valid: false; message: CheckResult } | { valid: true };

// Images and videos are fetched and shown over https only: a plain http one
// would be refused by the core after the picker had taken it.
export function checkAddress(text: string): AddressCheck {
  const trimmed = text.trim();
  if (trimmed === "") return { valid: false, message: null };
  if (/^[/\\]/.test(trimmed) || /^[A-Za-z]:[/\\]/.test(trimmed)) {
    return { valid: false, message: { key: "asset.picker.check.local_path" } };
  }
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return { valid: false, message: { key: "asset.picker.check.not_address" } };
  }
  if (url.protocol === "http:") return { valid: false, message: { key: "asset.picker.https_only" } };
  if (url.protocol !== "https:") return { valid: false, message: { key: "asset.picker.check.bad_scheme" } };
  return { valid: true };
}

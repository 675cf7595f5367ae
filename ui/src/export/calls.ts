import { Log } from "../base/logging/logger";
import { invoke, isInShell } from "../shell";
import { call } from "../shell/call";
import type { CommandArguments, JsonValue } from "../shell/commandTypes";
import { settingsFromStored, settingsToStore, type ConvertSettings, type RunRequest } from "./plans";

// The export plans panel's calls to the core. A page opened without the
// bridge keeps no plans and pretends to export.

export interface ExportFormat {
  id: string;
  extensions: string[];
  label: string;
}

export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const BROWSER_FORMATS: ExportFormat[] = [
  { id: "aozora", extensions: ["txt"], label: "Aozora Bunko (.txt)" },
  { id: "rtf", extensions: ["rtf"], label: "Rich Text Format (.rtf)" },
];

export async function loadConvertSettings(): Promise<ConvertSettings> {
  if (!isInShell()) return { cards: [] };
  try {
    return settingsFromStored(await call("cmd_load_convert_settings"));
  } catch (error) {
    Log.error("StgLoadConvertFailed", `Failed to load convert settings: ${errorText(error)}`);
    return { cards: [] };
  }
}

export async function saveConvertSettings(settings: ConvertSettings): Promise<void> {
  if (!isInShell()) {
    Log.warn("StgSaveConvertFailed", "saveConvertSettings ignored in browser mode");
    return;
  }
  try {
    await call("cmd_save_convert_settings", { data: settingsToStore(settings) as unknown as JsonValue });
  } catch (error) {
    Log.error("StgSaveConvertFailed", `Failed to save convert settings: ${errorText(error)}`);
    throw error;
  }
}

export async function loadExportFormats(): Promise<ExportFormat[]> {
  if (!isInShell()) return BROWSER_FORMATS;
  try {
    return await invoke<ExportFormat[]>("cmd_get_supported_export_formats");
  } catch (error) {
    console.error("Failed to load supported export formats:", error);
    return [];
  }
}

// Resolves with the core's reply text (the written path); rejects with the
// core's refusal.
export async function runExport(request: RunRequest): Promise<string> {
  if (!isInShell()) {
    await new Promise((resolve) => setTimeout(resolve, 1500));
    return "";
  }
  const o = request.options;
  const args: CommandArguments["cmd_run_export"] & { projectPath: string } = {
    projectPath: request.projectPath,
    format: request.format,
    target: request.target,
    targetBindId: request.targetBindId,
    includeExportStates: request.includeExportStates,
    planId: request.planId,
    options: {
      line_ending: o.line_ending ?? null,
      ruby_style: o.ruby_style ?? null,
      encoding: o.encoding ?? null,
      file_name: o.file_name,
      local_path: o.local_path ?? null,
      aozora_notes: o.aozora_notes ?? null,
    },
  };
  return invoke<string>("cmd_run_export", args);
}

// Whether this computer lets the project's automatic exports write into the
// folder; outside the shell every folder is the browser's own.
export async function isFolderApproved(projectPath: string, folder: string): Promise<boolean> {
  if (!isInShell()) return true;
  try {
    return await invoke<boolean>("cmd_is_export_folder_approved", { projectPath, folder });
  } catch (error) {
    console.error("Failed to check the export folder:", error);
    return false;
  }
}

export async function approveFolder(projectPath: string, folder: string): Promise<void> {
  if (!isInShell()) return;
  await invoke<null>("cmd_approve_export_folder", { projectPath, folder });
}

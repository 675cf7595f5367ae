import { createStore } from "jotai";
import { valueAtom } from "../../base/state/stores";

// The editor's own atom store: the open node's document and save status.
// The status bar reads the status from here.
export type EditorDocument = Record<string, unknown>;
export type SaveStatus = "saved" | "dirty" | "saving" | "failed";

export interface EditorErrorDetails {
  title: string;
  nodeName: string;
  logContent: string;
  logFilePath: string;
  rawFileContent: string | null;
  assetId: string;
  assetJson: string;
}

export const editorStore = createStore();
export const editorContentAtom = valueAtom<EditorDocument | null>("[editor] contentAtom", null);
export const editorEditBufferAtom = valueAtom<EditorDocument | null>("[editor] editBufferAtom", null);
export const editorLoadCacheAtom = valueAtom<EditorDocument | null>("[editor] loadCacheAtom", null);
export const editorSaveStatusAtom = valueAtom<SaveStatus>("[editor] saveStatusAtom", "saved");
export const editorErrorDetailsAtom = valueAtom<EditorErrorDetails | null>("editorErrorDetailsAtom", null);
// The outcome of the open node's saves so far: how many, how many changed
// the file, and whether the last one did.
export const editorLastSaveAtom = valueAtom<{ count: number; writes: number; updated: boolean }>("[editor] lastSaveAtom", { count: 0, writes: 0, updated: false });
// Why the last save of the open node failed, in the core's words; null once
// a save has succeeded again.
export const editorSaveErrorAtom = valueAtom<string | null>("[editor] saveErrorAtom", null);

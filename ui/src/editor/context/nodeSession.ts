import type { createStore } from "jotai";
import { Log } from "../../base/logging/logger";
import { changedBlocks, documentBlocks, type BlockChange } from "./changedBlocks";
import {
  editorContentAtom,
  editorEditBufferAtom,
  editorErrorDetailsAtom,
  editorLastSaveAtom,
  editorLoadCacheAtom,
  editorSaveErrorAtom,
  editorSaveStatusAtom,
  type EditorDocument,
} from "./editorStore";

type Store = ReturnType<typeof createStore>;

// The session each editor store mirrors: the one created last.
const owners = new WeakMap<Store, object>();

export const LOAD_TIMEOUT_MS = 10_000;

// The asset types whose node is a manuscript text: "text", and "cjk", the
// type the import gives every chapter it makes.
export const isTextAsset = (type: string | null | undefined): boolean => type === "text" || type === "cjk";

export interface NodeAsset {
  id: string;
  path: string | null;
  type: string | null;
  title: string;
  isTrashed: boolean;
}

export interface NodeReport {
  issues_found?: number;
  [key: string]: unknown;
}

// The core's commands one node's load and save use.
export interface NodeCommands {
  checkNodeData(assetId: string): Promise<NodeReport>;
  loadNodeContent(path: string): Promise<EditorDocument>;
  // The document itself, serialised once with the call's arguments: sent as
  // JSON text, a long chapter would be serialised, then escaped into the
  // arguments, and parsed twice by the core.
  // With `version`, the core keeps the document under that name, and the
  // next save may send only what changed since.
  saveNodeContent(path: string, content: EditorDocument, version?: string): Promise<boolean>;
  // The blocks changed since the document saved as `base`; null when the
  // core does not keep that one (it started again, another page saved since).
  saveNodeChanges?(path: string, base: string, version: string, changes: BlockChange[]): Promise<boolean | null>;
  getLogInfo(): Promise<{ log_file_path: string; log_content: string }>;
  selectErrorPanel(): Promise<void>;
}

export interface SessionView {
  content: EditorDocument | null;
  isLoading: boolean;
  repairReport: NodeReport | null;
  isRepairDialogOpen: boolean;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The names the page gives the documents it saves: unique to this page, so a
// name another page or an earlier one gave never matches.
const pageName = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
let saves = 0;
const nextVersion = () => `${pageName}-${++saves}`;

// One opened node: its load road, its edit buffer and its save. The buffer
// lives in the session itself, so a session that has been replaced (a late
// hand-over from the editor of the node left behind) can never fill the
// buffer of the node opened after it; the editor store only mirrors the
// session that is current.
export function createNodeSession(nodeId: string, commands: NodeCommands, store: Store, timeoutMs = LOAD_TIMEOUT_MS) {
  let buffer: EditorDocument | null = null;
  // The editor holds changes not yet handed over into the buffer.
  let ahead = false;
  let failed = false;
  // What the file holds as far as this session knows: the load or the last save.
  let onDisk: EditorDocument | null = null;
  // The blocks of the document last saved and the name the core keeps it by.
  let kept: { version: string; blocks: readonly unknown[] } | null = null;
  let asset: NodeAsset | null = null;
  let road = 0;
  let disposed = false;
  let view: SessionView = { content: null, isLoading: false, repairReport: null, isRepairDialogOpen: false };
  const listeners = new Set<() => void>();

  const me = {};
  owners.set(store, me);
  const mirror = (f: () => void) => {
    if (!disposed && owners.get(store) === me) f();
  };
  const setView = (patch: Partial<SessionView>) => {
    if (disposed) return;
    view = { ...view, ...patch };
    listeners.forEach((l) => l());
  };

  mirror(() => {
    store.set(editorContentAtom, null);
    store.set(editorEditBufferAtom, null);
    store.set(editorLoadCacheAtom, null);
    store.set(editorSaveStatusAtom, "saved");
    store.set(editorSaveErrorAtom, null);
    store.set(editorLastSaveAtom, { count: 0, writes: 0, updated: false });
  });
  const unsavedStatus = () => (failed ? "failed" : "dirty");

  const failLoad = async (error: unknown, mine: number) => {
    Log.error("EditorLoadContentFailed", `[EditorContext] Failed to load node content: ${message(error)}`);
    let logFilePath = "Unknown";
    let logContent = "Failed to get logs";
    try {
      const info = await commands.getLogInfo();
      logFilePath = info.log_file_path;
      logContent = info.log_content;
    } catch {
      // The panel says the log could not be had.
    }
    if (mine !== road || disposed || asset === null) return;
    mirror(() => store.set(editorErrorDetailsAtom, {
      title: "Text Load Failed",
      nodeName: asset!.title,
      logContent,
      logFilePath,
      rawFileContent: null,
      assetId: asset!.id,
      assetJson: JSON.stringify({ path: asset!.path, asset_type: asset!.type, title: asset!.title, is_trashed: asset!.isTrashed }, null, 2),
    }));
    commands.selectErrorPanel().catch(() => undefined);
  };

  const load = async (next: NodeAsset | null) => {
    asset = next;
    const mine = ++road;
    if (next === null || !isTextAsset(next.type) || !next.path) {
      setView({ content: null, isLoading: false });
      return;
    }
    const path = next.path;
    // A report belongs to the load that made it: once repaired, the node is
    // checked again from the start.
    setView({ isLoading: true, repairReport: null, isRepairDialogOpen: false });
    let timedOut = false;
    // A load that overran its time is given up: its late answer must not
    // fill the editor after the error panel was shown.
    const timer = setTimeout(() => {
      if (mine !== road) return;
      timedOut = true;
      road += 1;
      Log.error("EditorLoadContentFailed", "[EditorContext] Node loading timed out (10s)");
      setView({ isLoading: false });
      commands.selectErrorPanel().catch(() => undefined);
    }, timeoutMs);
    const current = () => mine === road && !disposed;
    try {
      const report = await commands.checkNodeData(next.id);
      if (!current()) return;
      if ((report?.issues_found ?? 0) > 0) {
        clearTimeout(timer);
        setView({ repairReport: report, isRepairDialogOpen: true, content: null });
        return;
      }
      const document = await commands.loadNodeContent(path);
      if (!current()) return;
      clearTimeout(timer);
      buffer = document;
      onDisk = document;
      mirror(() => {
        store.set(editorContentAtom, document);
        store.set(editorEditBufferAtom, document);
        store.set(editorLoadCacheAtom, document);
        store.set(editorSaveStatusAtom, "saved");
      });
      setView({ content: document });
    } catch (error) {
      clearTimeout(timer);
      if (!current()) return;
      await failLoad(error, mine);
    } finally {
      clearTimeout(timer);
      if (mine === road && !timedOut) setView({ isLoading: false });
    }
  };

  const updateContent = (document: EditorDocument) => {
    if (disposed) return;
    buffer = document;
    ahead = false;
    mirror(() => {
      store.set(editorEditBufferAtom, document);
      store.set(editorSaveStatusAtom, unsavedStatus());
    });
  };

  // The first key after a hand-over: the text is unsaved from now on, though
  // the buffer has not been given it yet.
  const markChanged = () => {
    if (disposed) return;
    ahead = true;
    mirror(() => {
      if (store.get(editorSaveStatusAtom) !== unsavedStatus()) store.set(editorSaveStatusAtom, unsavedStatus());
    });
  };

  const save = async (): Promise<boolean> => {
    const sent = buffer;
    if (asset === null || !asset.path) {
      Log.warn(null, "[EditorContext] Save skipped because asset or asset.path is missing");
      return false;
    }
    if (sent === null) {
      Log.info(null, "[EditorContext] Save skipped because buffer is empty");
      return false;
    }
    // Nothing handed over since the file was read or last written here:
    // sending it again could only put back what the file held before a
    // change made elsewhere (a recovery copy restored, another page's save).
    if (sent === onDisk) {
      failed = false;
      mirror(() => {
        store.set(editorSaveErrorAtom, null);
        store.set(editorSaveStatusAtom, ahead ? "dirty" : "saved");
        store.set(editorLastSaveAtom, (last) => ({ count: last.count + 1, writes: last.writes, updated: false }));
      });
      return false;
    }
    const path = asset.path;
    const version = nextVersion();
    const base = kept;
    let blocks: readonly Record<string, unknown>[] | null = null;
    // The text leaves the page first: what the page shows and logs of the
    // save is done while the core writes it, not before.
    let call: Promise<boolean | null>;
    try {
      blocks = documentBlocks(sent);
      call = base !== null && blocks !== null && commands.saveNodeChanges !== undefined
        ? commands.saveNodeChanges(path, base.version, version, changedBlocks(base.blocks, blocks))
        : commands.saveNodeContent(path, sent, blocks !== null ? version : undefined);
    } catch (error) {
      call = Promise.reject(error);
    }
    mirror(() => store.set(editorSaveStatusAtom, "saving"));
    // The node and the size only: the buffer is the writer's text.
    Log.info(null, `[EditorContext] save called. node=${nodeId} asset=${asset.id} blocks=${Array.isArray(sent.content) ? sent.content.length : 0}`);
    Log.info(null, `[EditorContext] Invoking saveNodeContent for path: ${path}`);
    try {
      let updated = await call;
      if (updated === null) updated = await commands.saveNodeContent(path, sent, blocks !== null ? version : undefined);
      kept = blocks !== null ? { version, blocks } : null;
      failed = false;
      onDisk = sent;
      mirror(() => {
        store.set(editorLoadCacheAtom, sent);
        store.set(editorSaveErrorAtom, null);
        store.set(editorSaveStatusAtom, buffer === sent && !ahead ? "saved" : "dirty");
        store.set(editorLastSaveAtom, (last) => ({ count: last.count + 1, writes: last.writes + (updated ? 1 : 0), updated }));
      });
      Log.info(null, `[EditorContext] Save successful, wasUpdated: ${updated}`);
      return updated;
    } catch (error) {
      Log.error("SaveProjectFailed", `[EditorContext] Failed to save node: ${message(error)}`);
      failed = true;
      mirror(() => {
        store.set(editorSaveErrorAtom, message(error));
        store.set(editorSaveStatusAtom, "failed");
      });
      throw error;
    }
  };

  return {
    nodeId,
    load,
    reload: () => load(asset),
    save,
    updateContent,
    markChanged,
    // The text the page holds for this node, as the next save would send it.
    pending: (): { path: string; content: EditorDocument } | null =>
      asset?.path && buffer !== null && buffer !== onDisk ? { path: asset.path, content: buffer } : null,
    setRepairDialogOpen: (open: boolean) => setView({ isRepairDialogOpen: open }),
    asset: () => asset,
    view: () => view,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    // Mounting again (a development double mount) takes the session back.
    activate() {
      disposed = false;
      owners.set(store, me);
    },
    dispose() {
      disposed = true;
      road += 1;
      listeners.clear();
    },
  };
}

export type NodeSession = ReturnType<typeof createNodeSession>;

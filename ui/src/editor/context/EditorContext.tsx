import { useAtomValue } from "jotai";
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { projectStore } from "../../base/state/stores";
import { ctxActiveBindAtom, ctxAssetsAtom } from "../../project/contextAtoms";
import { invoke } from "../../shell";
import { editorStore, type EditorDocument } from "./editorStore";
import { createNodeSession, type NodeAsset, type NodeCommands, type NodeReport, type NodeSession } from "./nodeSession";
import { setActiveSession } from "./saveSystem";

export const coreNodeCommands: NodeCommands = {
  checkNodeData: (assetId) => invoke<NodeReport>("check_node_data", { nodeId: assetId, dryRun: true }),
  loadNodeContent: (path) => invoke<EditorDocument>("cmd_load_node_content", { relPath: path }),
  saveNodeContent: (path, content, version) =>
    invoke<boolean>("cmd_save_node_content", version === undefined ? { relPath: path, content } : { relPath: path, content, version }),
  saveNodeChanges: (path, base, version, changes) =>
    invoke<boolean | null>("cmd_save_node_content", { relPath: path, content: changes, base, version }),
  getLogInfo: () => invoke("get_log_info"),
  selectErrorPanel: async () => void (await invoke("send_fsm_event", { fsmId: "editor", event: "SELECT_ERROR_PANEL" })),
};

export interface EditorContextValue {
  nodeId: string;
  assetId: string | null;
  content: EditorDocument | null;
  isLoading: boolean;
  repairReport: NodeReport | null;
  isRepairDialogOpen: boolean;
  asset: NodeAsset | null;
  save: () => Promise<boolean>;
  updateContent: (document: EditorDocument) => void;
  markChanged: () => void;
  setIsRepairDialogOpen: (open: boolean) => void;
  reload: () => Promise<void>;
}

const Context = createContext<EditorContextValue | null>(null);

export function useEditor(): EditorContextValue {
  const value = useContext(Context);
  if (value === null) throw new Error("useEditor must be used within <EditorProvider>");
  return value;
}

// The asset of a node in the active bind, as the load road needs it.
export function useNodeAsset(nodeId: string): NodeAsset | null {
  const bind = useAtomValue(ctxActiveBindAtom, { store: projectStore });
  const assets = useAtomValue(ctxAssetsAtom, { store: projectStore });
  const node = bind?.nodes?.[nodeId] as { asset_id?: unknown } | undefined;
  const assetId = typeof node?.asset_id === "string" ? node.asset_id : null;
  const record = assetId !== null ? assets[assetId] : undefined;
  const path = typeof record?.path === "string" ? record.path : null;
  const type = typeof record?.asset_type === "string" ? record.asset_type : null;
  const title = typeof record?.title === "string" ? record.title : "";
  const isTrashed = record?.is_trashed === true;
  // A new title alone is no reason to load again.
  return useMemo(
    () => (assetId === null || record === undefined ? null : { id: assetId, path, type, title, isTrashed }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [assetId, path, type, isTrashed, record === undefined],
  );
}

export function EditorProvider({ nodeId, children, commands = coreNodeCommands }: { nodeId: string; children: ReactNode; commands?: NodeCommands }) {
  const [session] = useState<NodeSession>(() => createNodeSession(nodeId, commands, editorStore));
  const asset = useNodeAsset(nodeId);
  const [reloads, setReloads] = useState(0);
  const view = useSyncExternalStore(session.subscribe, session.view);

  useEffect(() => {
    session.activate();
    setActiveSession(session);
    return () => {
      setActiveSession(null, session);
      session.dispose();
    };
  }, [session]);

  useEffect(() => {
    void session.load(asset);
  }, [session, asset, reloads]);

  const value = useMemo<EditorContextValue>(
    () => ({
      nodeId,
      assetId: asset?.id ?? null,
      asset,
      ...view,
      save: session.save,
      updateContent: session.updateContent,
      markChanged: session.markChanged,
      setIsRepairDialogOpen: session.setRepairDialogOpen,
      reload: async () => setReloads((n) => n + 1),
    }),
    [nodeId, asset, view, session],
  );
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

import { Log } from "../base/logging/logger";
import { call, callLong } from "../shell/call";
import type { AddNodeReply, AssetMetadata, ProjectAssets, SearchResult, SearchSummary, TrashReport } from "../shell/commandTypes";
import { isInShell } from "../shell";
import { normalizeBindNodes } from "./model/bindShape";
import type { ProjectBind } from "./model/types";
import type { BindSummary } from "../shell/gateway";

// Every core call of the binder, in one place. Without the bridge (the
// development server) the reads answer empty and the writes do nothing.

const absent = (what: string) => Log.warn(null, `Binder call without the shell: ${what}`);

export async function listBinds(): Promise<BindSummary[]> {
  if (!isInShell()) return (absent("cmd_list_binds"), []);
  return call("cmd_list_binds");
}

export async function loadBind(bindId: string): Promise<ProjectBind> {
  if (!isInShell()) {
    absent("cmd_load_bind");
    return { id: bindId, name: bindId, nodes: {}, edges: [], primary_asset_ids: [] };
  }
  return normalizeBindNodes(await callLong("cmd_load_bind", { bindId }));
}

export async function saveBind(bind: ProjectBind): Promise<void> {
  if (!isInShell()) return absent("cmd_save_bind");
  await call("cmd_save_bind", { bind: normalizeBindNodes(bind) });
}

export async function deleteBindFile(bindId: string): Promise<void> {
  if (!isInShell()) return absent("cmd_delete_bind_file");
  await call("cmd_delete_bind_file", { bindId });
}

export function addNodeCall(args: {
  title: string;
  nodeType: string;
  parentId: string | null;
  bindId: string | null;
  assetIdArg: string | null;
}): Promise<AddNodeReply> {
  return call("cmd_add_node", args);
}

export function reorderNodesCall(args: {
  activeId: string;
  overId: string | null;
  newParentId: string | null;
  bindId: string;
  isMovingDownArg: boolean | null;
}): Promise<ProjectBind> {
  return call("cmd_reorder_nodes", args).then(normalizeBindNodes);
}

export const renameNodeCall = (assetId: string, newTitle: string) =>
  call("cmd_rename_node", { nodeId: assetId, newTitle });
export const emptyTrashCall = (): Promise<TrashReport> => call("cmd_empty_trash");
export const deleteAssetCall = (assetId: string) => call("cmd_delete_asset", { assetId });
export const loadAssetsCall = (): Promise<ProjectAssets> => callLong("cmd_load_assets");
export const saveAssetCall = (asset: Record<string, unknown>) => call("cmd_save_asset", { asset: asset as unknown as AssetMetadata });
// Every matching node's count but those `counted` (their files are read by
// a call beside it), with the paragraphs of the nodes `detailed`. `ticket`
// names the count for stopSearchCountCall, which makes it fail.
export const searchSummaryCall = (query: string, detailed: string[], counted: string[], ticket: string): Promise<SearchSummary> =>
  call("cmd_search_project_summary", { query, detailed, counted, ticket });
export const stopSearchCountCall = (ticket: string) => call("cmd_stop_search_count", { ticket });
export const searchNodesCall = (query: string, nodeIds: string[]): Promise<SearchResult[]> =>
  call("cmd_search_project_nodes", { query, nodeIds });

import type { BindEdge, ProjectBind, VirtualNode } from "../../shell/commandTypes";

export type { BindEdge, ProjectBind, VirtualNode };

export const TRASH_ID = "trush";
export const ROOT = "root";

export const EXPORT_STATES = ["outline", "candidate", "wip", "ready", "exclude"] as const;
export type ExportState = (typeof EXPORT_STATES)[number];

// One row of a flattened bind, as the tree views draw it.
export interface TreeEntry {
  id: string;
  assetId: string | null;
  title: string;
  asset_type: string;
  link_type: string;
  parentId: string | null;
  depth: number;
  hasChildren: boolean;
  isCollapsed: boolean;
  created_at?: string;
  updated_at?: string;
  export_state: ExportState;
  isDimmed?: boolean;
  // The node names an asset record that no longer exists.
  isMissing?: boolean;
  paragraphId?: string | null;
  // A paragraph row's search term.
  matchTerm?: string;
  data_model?: string;
}

// Rows a tree view draws by position: a plain list, or a search view that
// makes each row only when it is asked for.
export interface RowList<T = TreeEntry> {
  readonly length: number;
  at(index: number): T | undefined;
  // The position of the row `id`, or -1, where the list can tell it without
  // making every row.
  positionOf?(id: string): number;
}

// The position of the row `id`, or -1.
export function rowIndex(rows: RowList<{ id: string }>, id: string): number {
  if (rows.positionOf !== undefined) return rows.positionOf(id);
  for (let i = 0; i < rows.length; i += 1) if (rows.at(i)?.id === id) return i;
  return -1;
}

export type AssetMap = Record<string, Record<string, unknown>>;

export function emptyTrash(): ProjectBind {
  return { id: TRASH_ID, name: "Trash", nodes: {}, edges: [], primary_asset_ids: [] };
}

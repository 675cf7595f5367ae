import { normalizeExportState } from "./bindShape";
import { compareRanks } from "./ranks";
import { ROOT, type AssetMap, type BindEdge, type ProjectBind, type TreeEntry } from "./types";

// The children of every parent in the edge list's order.
function groupByParent(edges: readonly BindEdge[]): Map<string, BindEdge[]> {
  const map = new Map<string, BindEdge[]>();
  for (const edge of edges) {
    const list = map.get(edge.parent);
    if (list === undefined) map.set(edge.parent, [edge]);
    else list.push(edge);
  }
  return map;
}

// The children of every parent in rank order (ties keep the edge list's order).
export function childrenByParent(edges: readonly BindEdge[]): Map<string, BindEdge[]> {
  const map = groupByParent(edges);
  for (const list of map.values()) list.sort((x, y) => compareRanks(x.rank, y.rank));
  return map;
}

export function sortedChildren(bind: ProjectBind, parent: string, except?: string): BindEdge[] {
  return bind.edges
    .filter((e) => e.parent === parent && e.child !== except)
    .sort((x, y) => compareRanks(x.rank, y.rank));
}

// Depth first, pre-order; a node is listed once (the first parent reached
// wins), a child without a node entry hides its subtree, and a collapsed node
// hides its descendants. The walk is iterative: a deep or cyclic bind never
// overflows the stack.
export function flattenBind(bind: ProjectBind | null, assets: AssetMap, collapsed: ReadonlySet<string>): TreeEntry[] {
  if (bind === null) return [];
  const children = childrenByParent(bind.edges ?? []);
  // An empty map is one not loaded yet: a project with nodes has records.
  const assetsKnown = Object.keys(assets).length > 0;
  const visited = new Set<string>();
  const out: TreeEntry[] = [];
  const stack: { edge: BindEdge; depth: number }[] = [];
  const pushChildren = (parent: string, depth: number) => {
    const list = children.get(parent) ?? [];
    for (let i = list.length - 1; i >= 0; i -= 1) stack.push({ edge: list[i], depth });
  };
  pushChildren(ROOT, 0);
  while (stack.length > 0) {
    const { edge, depth } = stack.pop()!;
    if (visited.has(edge.child)) continue;
    visited.add(edge.child);
    const node = bind.nodes[edge.child];
    if (node === undefined) continue;
    const asset = node.asset_id ? assets[node.asset_id] : undefined;
    const isCollapsed = collapsed.has(node.id ?? edge.child);
    out.push({
      id: edge.child,
      assetId: node.asset_id ?? null,
      title: typeof asset?.title === "string" ? asset.title : "",
      asset_type: typeof asset?.asset_type === "string" ? asset.asset_type : "",
      link_type: node.link_type,
      parentId: edge.parent === ROOT ? null : edge.parent,
      depth,
      hasChildren: children.has(edge.child),
      isCollapsed,
      created_at: asset?.created_at as string | undefined,
      updated_at: asset?.updated_at as string | undefined,
      export_state: normalizeExportState(node.export_state),
      ...(assetsKnown && node.asset_id && asset === undefined ? { isMissing: true } : {}),
    });
    if (!isCollapsed) pushChildren(edge.child, depth + 1);
  }
  return out;
}

const compared = [
  "id",
  "assetId",
  "title",
  "asset_type",
  "link_type",
  "parentId",
  "depth",
  "hasChildren",
  "isCollapsed",
  "export_state",
  "updated_at",
  "isMissing",
] as const;

// Keeps the previous entry objects (and the previous list) where nothing a
// row draws has changed, so views that compare by identity do not redraw.
export function reuseEntries(previous: TreeEntry[], next: TreeEntry[]): TreeEntry[] {
  if (previous.length === 0 || previous.length !== next.length) return next;
  let all = true;
  const out = next.map((entry, i) => {
    const old = previous[i];
    if (compared.every((key) => old[key] === entry[key])) return old;
    all = false;
    return entry;
  });
  return all ? previous : out;
}

// The nodes that no path from "root" reaches.
export function reachableNodes(bind: ProjectBind): Set<string> {
  // Reaching needs no order: the children are grouped, not sorted.
  const children = groupByParent(bind.edges ?? []);
  const seen = new Set<string>();
  const stack = [ROOT];
  while (stack.length > 0) {
    const parent = stack.pop()!;
    for (const edge of children.get(parent) ?? []) {
      if (seen.has(edge.child)) continue;
      seen.add(edge.child);
      stack.push(edge.child);
    }
  }
  return seen;
}

export function orphanCount(bind: ProjectBind | null): number {
  if (bind === null) return 0;
  const seen = reachableNodes(bind);
  return Object.keys(bind.nodes).filter((id) => !seen.has(id)).length;
}

// The node and every node below it, the node first.
export function subtreeOf(bind: ProjectBind, nodeId: string): string[] {
  const children = childrenByParent(bind.edges);
  const out: string[] = [];
  const seen = new Set<string>();
  const stack = [nodeId];
  while (stack.length > 0) {
    const id = stack.pop()!;
    if (seen.has(id)) continue;
    seen.add(id);
    out.push(id);
    const list = children.get(id) ?? [];
    for (let i = list.length - 1; i >= 0; i -= 1) stack.push(list[i].child);
  }
  return out;
}

import { recalculatePrimaryAssetIds } from "./bindShape";
import type { DropProjection } from "./dropProjection";
import { middleRank, rankAfter, rankBefore, rankBetween } from "./ranks";
import { reachableNodes, sortedChildren, subtreeOf } from "./tree";
import { ROOT, TRASH_ID, type AssetMap, type BindEdge, type ProjectBind, type VirtualNode } from "./types";

// The pure halves of the bind operations: each takes binds and returns new
// ones (never changing its inputs); the operations show and queue them.

function clone(bind: ProjectBind): ProjectBind {
  return {
    ...bind,
    nodes: { ...bind.nodes },
    edges: bind.edges.map((e) => ({ ...e })),
    primary_asset_ids: [...(bind.primary_asset_ids ?? [])],
  };
}

function lastTopRank(bind: ProjectBind): string | null {
  const top = sortedChildren(bind, ROOT);
  return top.length === 0 ? null : top[top.length - 1].rank;
}

// Successive ranks after the trash's last top-level entry.
function rankRun(start: string | null, count: number): string[] {
  const out: string[] = [];
  let rank = start;
  for (let i = 0; i < count; i += 1) {
    rank = rank === null ? middleRank() : rankAfter(rank);
    out.push(rank);
  }
  return out;
}

export interface TrashMove {
  bind: ProjectBind;
  trash: ProjectBind;
  removed: string[];
}

// The node with its whole subtree into the trash, its inner structure kept,
// after the trash's last top-level entry.
export function trashGroup(source: ProjectBind, trash: ProjectBind, nodeId: string): TrashMove {
  const ids = subtreeOf(source, nodeId);
  const idSet = new Set(ids);
  const nextTrash = clone(trash);
  const moved: BindEdge[] = [];
  let ownEdge = false;
  for (const edge of source.edges) {
    if (!idSet.has(edge.child)) continue;
    if (edge.child === nodeId) {
      if (ownEdge) continue;
      ownEdge = true;
      moved.push({ parent: ROOT, child: nodeId, rank: middleRank() });
    } else if (idSet.has(edge.parent)) {
      moved.push({ ...edge });
    }
  }
  if (!ownEdge) moved.unshift({ parent: ROOT, child: nodeId, rank: middleRank() });
  const tops = moved.filter((e) => e.parent === ROOT);
  const ranks = rankRun(lastTopRank(trash), tops.length);
  tops.forEach((edge, i) => (edge.rank = ranks[i]));
  nextTrash.edges.push(...moved);
  for (const id of ids) {
    const node = source.nodes[id];
    if (node !== undefined) nextTrash.nodes[id] = node;
  }
  const bind = clone(source);
  for (const id of ids) delete bind.nodes[id];
  bind.edges = bind.edges.filter((e) => !idSet.has(e.child));
  return { bind: recalculatePrimaryAssetIds(bind), trash: recalculatePrimaryAssetIds(nextTrash), removed: ids };
}

// Only the node into the trash: its children take its place among its
// siblings, in their old order.
export function trashSelf(source: ProjectBind, trash: ProjectBind, nodeId: string): TrashMove {
  const bind = clone(source);
  const own = bind.edges.find((e) => e.child === nodeId);
  const parent = own?.parent ?? ROOT;
  const kids = sortedChildren(bind, nodeId);
  const kidSet = new Set(kids.map((e) => e.child));
  bind.edges = bind.edges.filter((e) => e.child !== nodeId && !(e.parent === nodeId && kidSet.has(e.child)));
  if (kids.length > 0) {
    let previous: string | null = null;
    let next: string | null = null;
    if (own !== undefined) {
      for (const sib of sortedChildren(source, parent, nodeId)) {
        if (sib.rank < own.rank) previous = sib.rank;
        else if (sib.rank > own.rank && next === null) next = sib.rank;
      }
    }
    const ranks: string[] = [];
    if (previous !== null && next !== null) {
      let low: string = previous;
      for (let i = 0; i < kids.length; i += 1) ranks.push((low = rankBetween(low, next)));
    } else if (previous !== null) {
      ranks.push(...rankRun(previous, kids.length));
    } else if (next !== null) {
      let high: string = next;
      for (let i = 0; i < kids.length; i += 1) ranks.unshift((high = rankBefore(high)));
    } else {
      ranks.push(...rankRun(null, kids.length));
    }
    kids.forEach((edge, i) => bind.edges.push({ parent, child: edge.child, rank: ranks[i] }));
  }
  const node = bind.nodes[nodeId];
  delete bind.nodes[nodeId];
  const nextTrash = clone(trash);
  if (node !== undefined) nextTrash.nodes[nodeId] = node;
  nextTrash.edges.push({ parent: ROOT, child: nodeId, rank: rankRun(lastTopRank(trash), 1)[0] });
  return {
    bind: recalculatePrimaryAssetIds(bind),
    trash: recalculatePrimaryAssetIds(nextTrash),
    removed: [nodeId],
  };
}

export class MoveInsideItself extends Error {
  constructor() {
    super("Cannot move a node inside itself.");
  }
}

export interface BindMove {
  source: ProjectBind;
  target: ProjectBind;
}

// The node and its subtree to the projection's place, in the same bind or in
// another one (the trash included).
export function moveBetweenBinds(
  nodeId: string,
  sourceBind: ProjectBind,
  targetBind: ProjectBind,
  projection: Pick<DropProjection, "parentId" | "logicalOverId" | "isMovingDown">,
): BindMove {
  const same = sourceBind.id === targetBind.id;
  const source = clone(sourceBind);
  const target = same ? source : clone(targetBind);
  const parent = projection.parentId || ROOT;
  const ids = subtreeOf(source, nodeId);
  const idSet = new Set(ids);
  if (idSet.has(parent)) throw new MoveInsideItself();
  const nodes: Record<string, VirtualNode> = {};
  for (const id of ids) if (source.nodes[id] !== undefined) nodes[id] = source.nodes[id];
  const inner = source.edges.filter((e) => idSet.has(e.child) && e.child !== nodeId && idSet.has(e.parent));

  let following = projection.logicalOverId;
  if (!same && following !== null) {
    const parents = new Map(target.edges.map((e) => [e.child, e.parent] as const));
    let at: string | null = following;
    const seen = new Set<string>();
    while (at !== null && parents.get(at) !== parent && !seen.has(at)) {
      seen.add(at);
      at = parents.get(at) ?? null;
      if (at === ROOT) at = null;
    }
    if (at !== null && parents.get(at) === parent) following = at;
  }
  const siblings = sortedChildren(target, parent, nodeId);
  let rank: string;
  const at = following === null ? -1 : siblings.findIndex((e) => e.child === following);
  if (at >= 0) {
    if (projection.isMovingDown) {
      rank = at + 1 < siblings.length ? rankBetween(siblings[at].rank, siblings[at + 1].rank) : rankAfter(siblings[at].rank);
    } else {
      rank = at > 0 ? rankBetween(siblings[at - 1].rank, siblings[at].rank) : rankBefore(siblings[at].rank);
    }
  } else {
    rank = siblings.length > 0 ? rankAfter(siblings[siblings.length - 1].rank) : middleRank();
  }

  for (const id of ids) delete source.nodes[id];
  source.edges = source.edges.filter((e) => !idSet.has(e.child));
  Object.assign(target.nodes, nodes);
  target.edges.push(...inner, { parent, child: nodeId, rank });
  const doneSource = recalculatePrimaryAssetIds(source);
  return { source: doneSource, target: same ? doneSource : recalculatePrimaryAssetIds(target) };
}

// Hangs every unreachable node directly under "root", after the last
// top-level rank, in the order of the bind's nodes; null when every node is
// reached. Only edges are added: no node is ever dropped.
export function repairStructure(bind: ProjectBind): { bind: ProjectBind; repaired: string[] } | null {
  const seen = reachableNodes(bind);
  const lost = Object.keys(bind.nodes).filter((id) => !seen.has(id));
  if (lost.length === 0) return null;
  const next = clone(bind);
  const lostSet = new Set(lost);
  next.edges = next.edges.filter((e) => !lostSet.has(e.child));
  const ranks = rankRun(lastTopRank(next), lost.length);
  lost.forEach((id, i) => next.edges.push({ parent: ROOT, child: id, rank: ranks[i] }));
  return { bind: recalculatePrimaryAssetIds(next), repaired: lost };
}

// An earlier version of a bind brought back, except that a node added since
// keeps its place, and a node now in the trash stays there.
export function restoreVersion(current: ProjectBind, version: ProjectBind, trash: ProjectBind): ProjectBind {
  const next = clone(version);
  const trashed = new Set(Object.keys(trash.nodes).filter((id) => current.nodes[id] === undefined));
  for (const id of trashed) delete next.nodes[id];
  const currentEdge = new Map(current.edges.map((e) => [e.child, e] as const));
  next.edges = next.edges.filter((e) => !trashed.has(e.child));
  for (const edge of next.edges) {
    if (!trashed.has(edge.parent)) continue;
    const now = currentEdge.get(edge.child);
    edge.parent = now?.parent ?? ROOT;
    edge.rank = now?.rank ?? edge.rank;
  }
  const placed = new Set(next.edges.map((e) => e.child));
  for (const [id, node] of Object.entries(current.nodes)) {
    if (next.nodes[id] !== undefined) continue;
    next.nodes[id] = node;
    const edge = currentEdge.get(id);
    if (edge !== undefined && !placed.has(id)) next.edges.push({ ...edge });
  }
  // Whatever lost its parent on the way hangs under "root" again.
  return repairStructure(next)?.bind ?? recalculatePrimaryAssetIds(next);
}

// Every node of a deleted bind into the trash, its structure kept.
export function bindIntoTrash(bind: ProjectBind, trash: ProjectBind): ProjectBind {
  const next = clone(trash);
  const ids = new Set(Object.keys(bind.nodes));
  const tops = bind.edges.filter((e) => ids.has(e.child) && (e.parent === ROOT || !ids.has(e.parent)));
  const ranks = rankRun(lastTopRank(trash), tops.length);
  const topSet = new Set(tops);
  tops.forEach((edge, i) => next.edges.push({ parent: ROOT, child: edge.child, rank: ranks[i] }));
  for (const edge of bind.edges) if (ids.has(edge.child) && !topSet.has(edge)) next.edges.push({ ...edge });
  Object.assign(next.nodes, bind.nodes);
  return recalculatePrimaryAssetIds(next);
}

// The assets that may be deleted with these nodes: documents that no other
// bind names any more; pictures, videos and PDFs are never deleted here.
export function unreferencedDocuments(
  removedAssetIds: readonly string[],
  bindsAfter: readonly ProjectBind[],
  assets: AssetMap,
): string[] {
  const named = new Set<string>();
  for (const bind of bindsAfter) for (const node of Object.values(bind.nodes)) if (node.asset_id) named.add(node.asset_id);
  return [...new Set(removedAssetIds)].filter((id) => assets[id]?.kind === "composite" && !named.has(id));
}

export function assetIdsOf(bind: ProjectBind, nodeIds: readonly string[]): string[] {
  return nodeIds.map((id) => bind.nodes[id]?.asset_id).filter((id): id is string => typeof id === "string" && id !== "");
}

// How many nodes outside the trash show an asset: what deleting it would
// leave without one.
export function nodesUsingAsset(binds: readonly ProjectBind[], assetId: string): number {
  let count = 0;
  for (const bind of binds) {
    if (bind.id === TRASH_ID) continue;
    for (const node of Object.values(bind.nodes)) if (node.asset_id === assetId) count += 1;
  }
  return count;
}

export function withExportState(bind: ProjectBind, nodeId: string, state: string): ProjectBind {
  const node = bind.nodes[nodeId];
  if (node === undefined) return bind;
  return recalculatePrimaryAssetIds({ ...bind, nodes: { ...bind.nodes, [nodeId]: { ...node, export_state: state } } });
}


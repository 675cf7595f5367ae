import type { BindEdge } from "../../shell/commandTypes";

type Raw = Record<string, unknown>;

export interface NotesBind {
  nodes: Record<string, unknown>;
  edges?: unknown;
}

function childrenOf(edges: BindEdge[], parent: string): string[] {
  return edges
    .filter((edge) => edge.parent === parent)
    .sort((a, b) => (a.rank < b.rank ? -1 : a.rank > b.rank ? 1 : 0))
    .map((edge) => edge.child);
}

function hasSubtype(record: Raw): boolean {
  const meta = record.meta as Raw | null | undefined;
  return meta !== null && typeof meta === "object" && meta.subtype !== undefined;
}

// The assets whose notes a chapter shows: its descendants depth first in rank
// order, without sub-chapters and pictures (nor what lies below them).
export function collectChapterNotes(bind: NotesBind, chapterNodeId: string, assets: Record<string, Raw>): string[] {
  const edges = Array.isArray(bind.edges) ? (bind.edges as BindEdge[]) : [];
  const out: string[] = [];
  const seen = new Set<string>([chapterNodeId]);
  const walk = (parent: string) => {
    for (const child of childrenOf(edges, parent)) {
      if (seen.has(child)) continue;
      seen.add(child);
      const entry = bind.nodes[child] as { asset_id?: unknown } | undefined;
      const assetId = typeof entry?.asset_id === "string" ? entry.asset_id : null;
      const record = assetId !== null ? assets[assetId] : undefined;
      if (assetId === null || record === undefined) continue;
      if (record.asset_type === "toc" || record.asset_type === "hierarchy" || hasSubtype(record)) continue;
      if (record.asset_type === "image") continue;
      out.push(assetId);
      walk(child);
    }
  };
  walk(chapterNodeId);
  return out;
}

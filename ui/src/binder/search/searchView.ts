import type { SearchResult } from "../../shell/commandTypes";
import type { TreeEntry } from "../model/types";

// The tree as a result view: matching rows bright with their paragraphs
// listed under them, every other row dimmed.
export function buildSearchView(rows: readonly TreeEntry[], term: string, results: readonly SearchResult[]): TreeEntry[] {
  const needle = term.trim().toLowerCase();
  if (needle === "") return rows as TreeEntry[];
  const byNode = new Map<string, SearchResult>();
  for (const r of results) if (!byNode.has(r.node_id)) byNode.set(r.node_id, r);
  const out: TreeEntry[] = [];
  for (const row of rows) {
    const hit = (row.assetId !== null ? byNode.get(row.assetId) : undefined) ?? byNode.get(row.id);
    const fragments = hit?.fragments ?? [];
    if (row.title.toLowerCase().includes(needle) || fragments.length > 0) {
      out.push({ ...row, isCollapsed: false, isDimmed: false });
      fragments.forEach((fragment, i) =>
        out.push({
          id: `${row.id}-fragment-${i}`,
          assetId: null,
          title: fragment.text,
          asset_type: "paragraph_fragment",
          link_type: "normal",
          data_model: "paragraph",
          parentId: row.id,
          paragraphId: fragment.paragraph_id ?? null,
          depth: row.depth + 1,
          hasChildren: false,
          isCollapsed: false,
          export_state: row.export_state,
        }),
      );
    } else {
      out.push({ ...row, isDimmed: true });
    }
  }
  return out;
}

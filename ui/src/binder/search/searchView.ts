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
          matchTerm: term.trim(),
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

// A paragraph row's text around its first match: the row draws the match in
// its middle, so a narrow sidebar cuts the text on both sides, never the match.
export function splitAtMatch(text: string, term: string): { before: string; match: string; after: string } | null {
  const needle = term.trim().toLowerCase();
  if (needle === "") return null;
  const at = text.toLowerCase().indexOf(needle);
  if (at < 0) return null;
  return { before: text.slice(0, at), match: text.slice(at, at + needle.length), after: text.slice(at + needle.length) };
}

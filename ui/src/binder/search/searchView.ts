import type { SearchFragment, SearchResult } from "../../shell/commandTypes";
import type { RowList, TreeEntry } from "../model/types";

// The tree as a result view: matching rows bright with their paragraphs
// listed under them, every other row dimmed. A common word gives tens of
// thousands of paragraph rows of which the screen shows a few dozen: the
// view only places them, and makes a row when it is asked for. Where
// `known` is given, the results speak only for the rows it names (by asset
// or own id): the others are not yet known to match or not, and are shown as
// the tree shows them, neither bright nor dimmed.
export function buildSearchView(rows: readonly TreeEntry[], term: string, results: readonly SearchResult[], known: ReadonlySet<string> | null = null): RowList {
  const needle = term.trim().toLowerCase();
  if (needle === "") return rows;
  const byNode = new Map<string, SearchResult>();
  for (const r of results) if (!byNode.has(r.node_id)) byNode.set(r.node_id, r);
  // Where each tree row starts in the view, and the paragraphs it lists.
  const starts = new Int32Array(rows.length + 1);
  const listed: (readonly SearchFragment[] | null | undefined)[] = new Array(rows.length);
  let at = 0;
  rows.forEach((row, k) => {
    if (known !== null && !known.has(row.id) && (row.assetId === null || !known.has(row.assetId))) {
      listed[k] = undefined;
      starts[k] = at++;
      return;
    }
    const hit = (row.assetId !== null ? byNode.get(row.assetId) : undefined) ?? byNode.get(row.id);
    const fragments = hit?.fragments ?? [];
    const bright = row.title.toLowerCase().includes(needle) || fragments.length > 0;
    listed[k] = bright ? fragments : null;
    starts[k] = at;
    at += 1 + (bright ? fragments.length : 0);
  });
  starts[rows.length] = at;
  return new SearchView(rows, term.trim(), starts, listed);
}

const FRAGMENT = "-fragment-";

class SearchView implements RowList {
  // Rows handed out once stay the same objects, so a row on screen is not
  // drawn again for a render that changed nothing of it.
  private readonly made = new Map<number, TreeEntry>();
  private rowAt: Map<string, number> | null = null;

  constructor(
    private readonly rows: readonly TreeEntry[],
    private readonly term: string,
    private readonly starts: Int32Array,
    private readonly listed: readonly (readonly SearchFragment[] | null | undefined)[],
  ) {}

  get length(): number {
    return this.starts[this.rows.length];
  }

  at(index: number): TreeEntry | undefined {
    if (!Number.isInteger(index) || index < 0 || index >= this.length) return undefined;
    const known = this.made.get(index);
    if (known !== undefined) return known;
    const entry = this.make(index);
    this.made.set(index, entry);
    return entry;
  }

  // A drag asks where its row is on every move: the position is worked out
  // from the row's id, so that a view of tens of thousands of paragraph rows
  // is not made whole to find it.
  positionOf(id: string): number {
    if (this.rowAt === null) {
      this.rowAt = new Map();
      this.rows.forEach((row, k) => this.rowAt!.set(row.id, k));
    }
    const k = this.rowAt.get(id);
    if (k !== undefined) return this.starts[k];
    const cut = id.lastIndexOf(FRAGMENT);
    if (cut < 0) return -1;
    const parent = this.rowAt.get(id.slice(0, cut));
    const digits = id.slice(cut + FRAGMENT.length);
    const i = /^(0|[1-9][0-9]*)$/.test(digits) ? Number(digits) : -1;
    const fragments = parent === undefined ? null : this.listed[parent];
    if (parent === undefined || !fragments || i < 0 || i >= fragments.length) return -1;
    return this.starts[parent] + 1 + i;
  }

  private make(index: number): TreeEntry {
    // The last tree row that starts at or before `index`.
    let low = 0;
    let high = this.rows.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.starts[mid] <= index) low = mid;
      else high = mid - 1;
    }
    const row = this.rows[low];
    const fragments = this.listed[low];
    if (fragments === undefined) return row;
    if (fragments === null) return { ...row, isDimmed: true };
    const i = index - this.starts[low] - 1;
    if (i < 0) return { ...row, isCollapsed: false, isDimmed: false };
    const fragment = fragments[i];
    return {
      id: `${row.id}${FRAGMENT}${i}`,
      assetId: null,
      title: fragment.text,
      asset_type: "paragraph_fragment",
      link_type: "normal",
      data_model: "paragraph",
      parentId: row.id,
      paragraphId: fragment.paragraph_id ?? null,
      matchTerm: this.term,
      depth: row.depth + 1,
      hasChildren: false,
      isCollapsed: false,
      export_state: row.export_state,
    };
  }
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

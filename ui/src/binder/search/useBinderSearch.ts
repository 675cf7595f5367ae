import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Log } from "../../base/logging/logger";
import type { SearchResult, SearchSummary } from "../../shell/commandTypes";
import { searchNodesCall, searchSummaryCall, stopSearchCountCall } from "../calls";
import { BinderLayout } from "../model/layout";
import type { TreeEntry } from "../model/types";
import { WINDOW_FROM } from "../useRowWindow";

export const SEARCH_DELAY_MS = 150;
// Rows above and below the screen whose paragraphs are fetched before they
// scroll in.
export const DETAIL_MARGIN_ROWS = 20;

// The core's search as the binder asks it: the paragraphs of the rows on
// screen and the count of every other node at once (the first come far
// sooner), then the paragraphs of further nodes as they scroll into view. A
// count the writer has left (a newer term, an emptied box) is stopped by its
// ticket rather than read to its end.
export interface SearchCalls {
  summary(query: string, detailed: string[], counted: string[], ticket: string): Promise<SearchSummary>;
  nodes(query: string, nodeIds: string[]): Promise<SearchResult[]>;
  stopCount(ticket: string): Promise<unknown>;
}

const coreSearch: SearchCalls = { summary: searchSummaryCall, nodes: searchNodesCall, stopCount: stopSearchCountCall };

interface Answer {
  term: string;
  counts: SearchSummary["nodes"];
  // The same by node, and their sum: read on every scroll.
  countOf: ReadonlyMap<string, number>;
  total: number;
  details: ReadonlyMap<string, SearchResult>;
  // The ids asked first, while the count of the whole project is still on
  // its way: only their rows are known to match or not. Null once counted.
  known: ReadonlySet<string> | null;
}

const answerOf = (term: string, counts: SearchSummary["nodes"], details: ReadonlyMap<string, SearchResult>, known: ReadonlySet<string> | null = null): Answer => ({
  term,
  counts,
  countOf: new Map(counts.map((n) => [n.node_id, n.count])),
  total: counts.reduce((sum, n) => sum + n.count, 0),
  details,
  known,
});
const empty = (term: string): Answer => answerOf(term, [], new Map());
const withDetails = (details: ReadonlyMap<string, SearchResult>, found: readonly SearchResult[]) => {
  const merged = new Map(details);
  for (const result of found) merged.set(result.node_id, result);
  return merged;
};
const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The rows a scroll position shows, with a margin either side, as positions
// in the search view (each row, then its paragraphs). A view the tree mounts
// whole is shown whole.
function shownRows(scrollTop: number, viewRows: number): { first: number; last: number } {
  if (viewRows <= WINDOW_FROM) return { first: 0, last: viewRows };
  const first = Math.floor(scrollTop / BinderLayout.ITEM_HEIGHT);
  const screen = Math.ceil((typeof window === "undefined" ? 1200 : window.innerHeight || 1200) / BinderLayout.ITEM_HEIGHT);
  return { first: Math.max(0, first - DETAIL_MARGIN_ROWS), last: first + screen + DETAIL_MARGIN_ROWS };
}

// The ids under which the rows shown first may be answered (their asset's
// and their own), before the counts are known: a row's paragraphs only push
// the rows after it down.
function firstShownIds(rows: readonly TreeEntry[], scrollTop: number): string[] {
  const { first, last } = shownRows(scrollTop, rows.length);
  const ids = new Set<string>();
  for (const row of rows.slice(first, last + 1)) {
    if (row.assetId !== null) ids.add(row.assetId);
    ids.add(row.id);
  }
  return [...ids];
}

// The matching nodes whose paragraphs fall on the rows shown and are not yet
// fetched, walking the view as buildSearchView lays it out.
function missingShown(rows: readonly TreeEntry[], answer: Answer, scrollTop: number): string[] {
  if (answer.counts.length === 0) return [];
  const counts = answer.countOf;
  const { first, last } = shownRows(scrollTop, rows.length + answer.total);
  const missing: string[] = [];
  let at = 0;
  for (const row of rows) {
    if (at > last) break;
    const id = row.assetId !== null && counts.has(row.assetId) ? row.assetId : row.id;
    const count = counts.get(id) ?? 0;
    if (count > 0 && at + count >= first && !answer.details.has(id)) missing.push(id);
    at += 1 + count;
  }
  return missing;
}

// The term handed on 150 ms after the last key, and the core's answer for
// it. An answer that arrives after a newer term was handed on is dropped, so
// results for an older term never show over a newer one. `resultsFor` is
// the term the shown results answer: until the newer term's answer comes,
// the results (and what they mark) stay those of the term before. A node
// whose paragraphs are not fetched yet has as many rows as it has matches,
// each saying so, until they are; until the count comes, `known` names the
// rows the results speak for.
export function useBinderSearch(typed: string, rows: readonly TreeEntry[], scrollTop: number, calls: SearchCalls = coreSearch) {
  const { t } = useTranslation();
  const [term, setTerm] = useState("");
  const [answer, setAnswer] = useState<Answer>(() => empty(""));
  const ticket = useRef(0);
  const asked = useRef(new Set<string>());
  // What the first request reads of the rows and the scroll position: the
  // values when the term was handed on, without asking again when they move.
  const now = useRef({ rows, scrollTop });
  now.current = { rows, scrollTop };
  useEffect(() => {
    const timer = setTimeout(() => setTerm(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);
  useEffect(() => {
    const mine = ++ticket.current;
    asked.current = new Set();
    if (term.trim() === "") {
      setAnswer(empty(term));
      return;
    }
    // The term itself is the writer's text: the log names only its length.
    Log.info(null, `Frontend search triggering for a term of ${term.length} characters`);
    const detailed = firstShownIds(now.current.rows, now.current.scrollTop);
    detailed.forEach((id) => asked.current.add(id));
    // The rows on screen are answered from their own files, at once; the
    // count of every other node, which reads the rest of the project, comes
    // after and fills in the rest. Either failing fails the search.
    let failed = false;
    let left = false;
    let first: readonly SearchResult[] | null = null;
    let counted: SearchSummary | null = null;
    let countEnded = false;
    const countTicket = crypto.randomUUID();
    const current = () => mine === ticket.current && !failed && !left;
    const failure = (error: unknown) => {
      if (!current()) return;
      failed = true;
      Log.error(null, `Frontend search failed: ${describe(error)}`);
      setAnswer(empty(term));
    };
    // The count leaves out the rows on screen: until they are in too, the
    // results wait.
    const show = () => {
      if (first === null) return;
      const shown = first.map((r) => ({ node_id: r.node_id, count: r.fragments.length }));
      if (counted === null) {
        setAnswer(answerOf(term, shown, withDetails(new Map(), first), new Set(detailed)));
        return;
      }
      Log.info(null, `Frontend search succeeded, matches: ${counted.nodes.length + shown.length}`);
      setAnswer(answerOf(term, [...shown, ...counted.nodes], withDetails(new Map(), [...counted.results, ...first])));
    };
    calls.nodes(term, detailed).then((found) => {
      if (!current()) return;
      first = found;
      show();
    }, failure);
    calls
      .summary(term, [], detailed, countTicket)
      .finally(() => (countEnded = true))
      .then((found) => {
        if (!current()) return;
        counted = found;
        show();
      }, failure);
    return () => {
      left = true;
      // Its answer, or the refusal the stop brings, is dropped.
      if (!countEnded) calls.stopCount(countTicket).catch((error: unknown) => Log.warn(null, `Frontend search could not stop a count: ${describe(error)}`));
    };
  }, [term, calls]);
  // The paragraphs of the nodes scrolled to, asked once each.
  useEffect(() => {
    const missing = missingShown(rows, answer, scrollTop).filter((id) => !asked.current.has(id));
    if (missing.length === 0) return;
    missing.forEach((id) => asked.current.add(id));
    const mine = ticket.current;
    calls.nodes(answer.term, missing).then(
      (found) => {
        if (mine !== ticket.current) return;
        setAnswer((old) => {
          if (old.term !== answer.term) return old;
          // A node that no longer holds the term (changed since) keeps its row, without paragraphs.
          const gone = missing.map((id): SearchResult => ({ node_id: id, title: "", fragments: [] }));
          return { ...old, details: withDetails(old.details, [...gone, ...found]) };
        });
      },
      (error: unknown) => Log.warn(null, `Frontend search could not fetch more paragraphs: ${describe(error)}`),
    );
  }, [rows, answer, scrollTop, calls]);
  const waiting = t("search.fragment_loading");
  const results = useMemo(() => {
    // One stand-in shared by every row that waits, and one list of them for
    // each count: a common word waits on tens of thousands.
    const pending = { text: waiting, paragraph_id: null };
    const lists = new Map<number, SearchResult["fragments"]>();
    const waitingRows = (count: number) => {
      let list = lists.get(count);
      if (list === undefined) lists.set(count, (list = new Array(count).fill(pending)));
      return list;
    };
    return answer.counts.map((n): SearchResult => answer.details.get(n.node_id) ?? { node_id: n.node_id, title: "", fragments: waitingRows(n.count) });
  }, [answer, waiting]);
  return { term, results, resultsFor: answer.term, known: answer.known };
}

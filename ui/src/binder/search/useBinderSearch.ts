import { useEffect, useRef, useState } from "react";
import { Log } from "../../base/logging/logger";
import type { SearchResult } from "../../shell/commandTypes";
import { searchProjectCall } from "../calls";

export const SEARCH_DELAY_MS = 150;

// The term handed on 150 ms after the last key, and the core's answer for
// it. An answer that arrives after a newer term was handed on is dropped, so
// results for an older term never show over a newer one. `resultsFor` is
// the term the shown results answer: until the newer term's answer comes,
// the results (and what they mark) stay those of the term before.
export function useBinderSearch(typed: string, search: (query: string) => Promise<SearchResult[]> = searchProjectCall) {
  const [term, setTerm] = useState("");
  const [answer, setAnswer] = useState<{ term: string; results: SearchResult[] }>({ term: "", results: [] });
  const ticket = useRef(0);
  useEffect(() => {
    const timer = setTimeout(() => setTerm(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);
  useEffect(() => {
    const mine = ++ticket.current;
    if (term.trim() === "") {
      setAnswer({ term, results: [] });
      return;
    }
    // The term itself is the writer's text: the log names only its length.
    Log.info(null, `Frontend search triggering for a term of ${term.length} characters`);
    search(term).then(
      (found) => {
        if (mine !== ticket.current) return;
        Log.info(null, `Frontend search succeeded, matches: ${found.length}`);
        setAnswer({ term, results: found });
      },
      (error: unknown) => {
        if (mine !== ticket.current) return;
        Log.error(null, `Frontend search failed: ${error instanceof Error ? error.message : String(error)}`);
        setAnswer({ term, results: [] });
      },
    );
  }, [term, search]);
  return { term, results: answer.results, resultsFor: answer.term };
}

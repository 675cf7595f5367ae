// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../base/i18n";
import type { SearchResult } from "../../shell/commandTypes";
import { BinderLayout } from "../model/layout";
import { bindOf } from "../model/testBinds";
import { flattenBind } from "../model/tree";
import { SEARCH_DELAY_MS, useBinderSearch, type SearchCalls } from "./useBinderSearch";

const rowsOf = (count: number) =>
  flattenBind(
    bindOf("b", Array.from({ length: count }, (_, i) => ["root", `n${i}`, `0|${String(i).padStart(6, "0")}:`] as [string, string, string])),
    {},
    new Set(),
  );
const rows = rowsOf(1);
const hit = (q: string, node = "a-n0", fragments = 1): SearchResult[] => [
  { node_id: node, title: q, fragments: Array.from({ length: fragments }, (_, i) => ({ text: `${q}${i}`, paragraph_id: `p${i}` })) },
];

// The core's two calls over a whole search's answer, as the core tells it in brief.
function callsOver(search: (q: string) => Promise<SearchResult[]>) {
  const calls = {
    summary: vi.fn(async (q: string, detailed: string[], counted: string[] = [], _ticket = "") => {
      const all = (await search(q)).filter((r) => !counted.includes(r.node_id));
      return { nodes: all.map((r) => ({ node_id: r.node_id, count: r.fragments.length })), results: all.filter((r) => detailed.includes(r.node_id)) };
    }),
    nodes: vi.fn(async (q: string, ids: string[]) => (await search(q)).filter((r) => ids.includes(r.node_id))),
    stopCount: vi.fn(async (_ticket: string) => null),
  };
  return calls satisfies SearchCalls;
}

// A whole search's answers held until the test gives them: every call
// waiting on a term is answered at once.
function heldAnswers() {
  const waiting = new Map<string, ((r: SearchResult[]) => void)[]>();
  const search = (q: string) => new Promise<SearchResult[]>((resolve) => waiting.set(q, [...(waiting.get(q) ?? []), resolve]));
  const answer = (q: string, results: SearchResult[]) => waiting.get(q)!.forEach((resolve) => resolve(results));
  return { search, answer };
}

describe("the binder search", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks once, 150 ms after the last key, and never for a blank term", async () => {
    const calls = callsOver(async (q) => hit(q));
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, rows, 0, calls), { initialProps: { typed: "" } });
    for (const typed of ["a", "ab", "abc"]) {
      rerender({ typed });
      await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS - 10));
    }
    expect(calls.summary).not.toHaveBeenCalled();
    expect(calls.nodes).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(10));
    // The rows on screen by their files, and the count with no paragraphs.
    expect(calls.nodes.mock.calls).toEqual([["abc", ["a-n0", "n0"]]]);
    expect(calls.summary.mock.calls).toEqual([["abc", [], ["a-n0", "n0"], expect.any(String)]]);
    expect(result.current.results).toEqual(hit("abc"));
    rerender({ typed: "  " });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(calls.summary).toHaveBeenCalledTimes(1);
    expect(calls.nodes).toHaveBeenCalledTimes(1);
    expect(result.current.results).toEqual([]);
  });

  it("never shows an older term's late answer over a newer one", async () => {
    const answers = heldAnswers();
    const calls = callsOver(answers.search);
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, rows, 0, calls), { initialProps: { typed: "old" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    rerender({ typed: "new" });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    await act(async () => answers.answer("new", hit("new")));
    await act(async () => answers.answer("old", hit("old")));
    expect(result.current.term).toBe("new");
    expect(result.current.results).toEqual(hit("new"));
    expect(result.current.resultsFor).toBe("new");
  });

  it("keeps the results with the term they answer while a newer one is asked", async () => {
    const answers = heldAnswers();
    const calls = callsOver(answers.search);
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, rows, 0, calls), { initialProps: { typed: "月" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    await act(async () => answers.answer("月", hit("月")));
    rerender({ typed: "月が" });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.term).toBe("月が");
    expect(result.current).toMatchObject({ resultsFor: "月", results: hit("月") });
    await act(async () => answers.answer("月が", hit("月が")));
    expect(result.current).toMatchObject({ resultsFor: "月が", results: hit("月が") });
  });

  it("clears the results when the search fails", async () => {
    let fail = false;
    const calls = callsOver(async (q) => {
      if (fail) throw new Error("refused");
      return hit(q);
    });
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, rows, 0, calls), { initialProps: { typed: "a" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.results).toHaveLength(1);
    fail = true;
    rerender({ typed: "b" });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.results).toEqual([]);
  });

  it.each(["nodes", "summary"] as const)("clears the results when the %s call alone fails", async (failing) => {
    const calls = callsOver(async (q) => hit(q));
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, rows, 0, calls), { initialProps: { typed: "a" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.results).toHaveLength(1);
    calls[failing].mockRejectedValueOnce(new Error("refused"));
    rerender({ typed: "b" });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current).toMatchObject({ resultsFor: "b", results: [], known: null });
  });

  it("shows the rows on screen before the whole project is counted, and the rest once it is", async () => {
    const many = rowsOf(400);
    const all: SearchResult[] = many.filter((_, i) => i % 2 === 0).map((row) => hit("雪", row.assetId!, 3)[0]);
    let counted: (() => void) | undefined;
    const calls = callsOver(async () => all);
    const whole = calls.summary.getMockImplementation()!;
    calls.summary.mockImplementation((...asked) => new Promise((resolve) => (counted = () => resolve(whole(...asked)))));
    const { result } = renderHook(() => useBinderSearch("雪", many, 0, calls));
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    const first = calls.nodes.mock.calls[0][1];
    const shown = all.filter((r) => first.includes(r.node_id));
    expect(shown.length).toBeGreaterThan(5);
    expect(result.current.results).toEqual(shown);
    expect(result.current.known).toEqual(new Set(first));
    await act(async () => counted!());
    expect(result.current.known).toBeNull();
    expect(result.current.results.map((r) => r.node_id)).toEqual(all.map((r) => r.node_id));
    expect(result.current.results.slice(0, shown.length)).toEqual(shown);
    expect(result.current.results.at(-1)!.fragments[0].text).toBe("該当箇所を読み込み中...");
  });

  it("waits for the rows on screen when their answer comes after the count, asking nothing twice", async () => {
    const many = rowsOf(400);
    const all: SearchResult[] = many.map((row) => hit("雪", row.assetId!, 3)[0]);
    let shown: (() => void) | undefined;
    const calls = callsOver(async () => all);
    calls.nodes.mockImplementationOnce((_q, ids) => new Promise((resolve) => (shown = () => resolve(all.filter((r) => ids.includes(r.node_id))))));
    const { result } = renderHook(() => useBinderSearch("雪", many, 0, calls));
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    // The count leaves the rows on screen to their own call: nothing is shown without them.
    expect(calls.summary).toHaveBeenCalledTimes(1);
    expect(result.current).toMatchObject({ resultsFor: "", results: [] });
    await act(async () => shown!());
    expect(result.current.known).toBeNull();
    expect(result.current.results).toHaveLength(400);
    expect(result.current.results[0]).toEqual(all[0]);
    expect(result.current.results.at(-1)!.fragments[0].text).toBe("該当箇所を読み込み中...");
    expect(calls.nodes).toHaveBeenCalledTimes(1);
  });

  // A project on disk whose node files are counted as the two calls read them.
  function countedReads(all: SearchResult[]) {
    const reads = new Map<string, number>();
    const read = (id: string) => reads.set(id, (reads.get(id) ?? 0) + 1);
    const calls = callsOver(async () => all);
    const summary = calls.summary.getMockImplementation()!;
    const nodes = calls.nodes.getMockImplementation()!;
    calls.summary.mockImplementation((q, detailed, counted = [], ticket) => {
      all.filter((r) => !counted.includes(r.node_id)).forEach((r) => read(r.node_id));
      return summary(q, detailed, counted, ticket);
    });
    calls.nodes.mockImplementation((q, ids) => {
      all.filter((r) => ids.includes(r.node_id)).forEach((r) => read(r.node_id));
      return nodes(q, ids);
    });
    return { calls, reads };
  }

  it.each([60, 400])("reads each node file once over both calls, %i rows", async (count) => {
    const many = rowsOf(count);
    const all: SearchResult[] = many.map((row, i) => hit("雪", row.assetId!, 1 + (i % 3))[0]);
    const { calls, reads } = countedReads(all);
    const { result } = renderHook(() => useBinderSearch("雪", many, 0, calls));
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect([...reads.values()].every((n) => n === 1)).toBe(true);
    expect(reads.size).toBe(count);
    expect(result.current.known).toBeNull();
    expect(new Map(result.current.results.map((r) => [r.node_id, r.fragments.length]))).toEqual(new Map(all.map((r) => [r.node_id, r.fragments.length])));
    if (count === 60) expect(result.current.results).toEqual(all);
  });

  it("stops a count the writer has left, and shows nothing of it", async () => {
    const counts = new Map<string, { ticket: string; refuse: (error: Error) => void }>();
    const calls = callsOver(async (q) => hit(q));
    calls.summary.mockImplementation((q, _detailed, _counted, ticket) => new Promise((_resolve, refuse) => counts.set(q, { ticket: ticket!, refuse })));
    const { result, rerender, unmount } = renderHook(({ typed }) => useBinderSearch(typed, rows, 0, calls), { initialProps: { typed: "a" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(calls.stopCount).not.toHaveBeenCalled();
    // A newer term, an emptied box, a closed binder: each count left is stopped by its own ticket.
    for (const typed of ["ab", "", "c"]) {
      rerender({ typed });
      await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    }
    expect(calls.stopCount.mock.calls).toEqual([[counts.get("a")!.ticket], [counts.get("ab")!.ticket]]);
    expect(new Set(calls.summary.mock.calls.map((c) => c[3])).size).toBe(3);
    // The refusal the stop brings fails nothing, and no partial count shows.
    await act(async () => counts.get("a")!.refuse(new Error("stopped")));
    expect(result.current).toMatchObject({ resultsFor: "c", results: hit("c"), known: new Set(["a-n0", "n0"]) });
    unmount();
    expect(calls.stopCount.mock.calls.at(-1)).toEqual([counts.get("c")!.ticket]);
  });

  it("stops no count that has come", async () => {
    const calls = callsOver(async (q) => hit(q));
    const { rerender, unmount } = renderHook(({ typed }) => useBinderSearch(typed, rows, 0, calls), { initialProps: { typed: "a" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    rerender({ typed: "" });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    unmount();
    expect(calls.summary).toHaveBeenCalledTimes(1);
    expect(calls.stopCount).not.toHaveBeenCalled();
  });

  // 400 chapters of three matches each: 1,600 rows in the view, about 25 on screen.
  it("fetches the paragraphs of further nodes as they scroll into view, once each", async () => {
    const many = rowsOf(400);
    const all: SearchResult[] = many.map((row) => hit("雪", row.assetId!, 3)[0]);
    const calls = callsOver(async () => all);
    const { result, rerender } = renderHook(({ top }) => useBinderSearch("雪", many, top, calls), { initialProps: { top: 0 } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    const detailed = calls.nodes.mock.calls[0][1];
    expect(detailed).toContain("a-n0");
    expect(detailed).not.toContain("a-n150");
    // Every node is counted; the far ones wait with a row per match.
    expect(result.current.results.map((r) => r.fragments.length)).toEqual(all.map(() => 3));
    expect(result.current.results[0]).toEqual(all[0]);
    const far = () => result.current.results[150];
    expect(far().fragments.every((f) => f.text === "該当箇所を読み込み中..." && f.paragraph_id === null)).toBe(true);

    // Row 150 starts at view row 600.
    const before = calls.nodes.mock.calls.length;
    expect(before).toBe(1);
    rerender({ top: 600 * BinderLayout.ITEM_HEIGHT });
    await act(async () => {});
    expect(calls.nodes.mock.calls.length).toBe(before + 1);
    const asked = calls.nodes.mock.calls.at(-1)![1];
    expect(asked).toContain("a-n150");
    expect(asked).not.toContain("a-n0");
    expect(far()).toEqual(all[150]);
    expect(result.current.results[199].fragments[0].text).toBe("該当箇所を読み込み中...");
    // Back and forth over what is fetched asks nothing more.
    rerender({ top: 0 });
    rerender({ top: 600 * BinderLayout.ITEM_HEIGHT });
    await act(async () => {});
    expect(calls.nodes.mock.calls.length).toBe(before + 1);
  });

  it("fetches every paragraph of a view the tree mounts whole, wherever it is scrolled", async () => {
    const few = rowsOf(60);
    const all: SearchResult[] = [hit("雪", "a-n59", 2)[0]];
    const calls = callsOver(async () => all);
    const { result } = renderHook(() => useBinderSearch("雪", few, 0, calls));
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(calls.nodes.mock.calls[0][1]).toContain("a-n59");
    expect(result.current.results).toEqual(all);
  });

  it("drops paragraphs fetched for a term the writer has left", async () => {
    const many = rowsOf(400);
    const late = new Map<string, (r: SearchResult[]) => void>();
    const calls = {
      summary: vi.fn(async () => ({ nodes: many.map((row) => ({ node_id: row.assetId!, count: 3 })), results: [] })),
      // The rows first on screen at once; those scrolled to far down held.
      nodes: vi.fn((q: string, ids: string[]) => (ids.includes("a-n150") ? new Promise<SearchResult[]>((resolve) => late.set(q, resolve)) : Promise.resolve([]))),
      stopCount: vi.fn(async () => null),
    };
    const { result, rerender } = renderHook(({ typed, top }) => useBinderSearch(typed, many, top, calls), { initialProps: { typed: "雪", top: 0 } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    rerender({ typed: "雪", top: 600 * BinderLayout.ITEM_HEIGHT });
    await act(async () => {});
    expect(late.has("雪")).toBe(true);
    rerender({ typed: "雨", top: 600 * BinderLayout.ITEM_HEIGHT });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    await act(async () => late.get("雪")!(hit("雪", "a-n150", 3)));
    expect(result.current.resultsFor).toBe("雨");
    expect(result.current.results[150].fragments.map((f) => f.text)).toEqual(Array(3).fill("該当箇所を読み込み中..."));
  });
});

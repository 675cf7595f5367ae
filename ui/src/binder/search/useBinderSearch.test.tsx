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
    summary: vi.fn(async (q: string, detailed: string[]) => {
      const all = await search(q);
      return { nodes: all.map((r) => ({ node_id: r.node_id, count: r.fragments.length })), results: all.filter((r) => detailed.includes(r.node_id)) };
    }),
    nodes: vi.fn(async (q: string, ids: string[]) => (await search(q)).filter((r) => ids.includes(r.node_id))),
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
    expect(calls.summary.mock.calls).toEqual([["abc", []]]);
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
    calls.summary.mockImplementation((q, detailed) => new Promise((resolve) => (counted = () => resolve(whole(q, detailed)))));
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

  it("takes the rows on screen when their answer comes after the count, asking nothing twice", async () => {
    const many = rowsOf(400);
    const all: SearchResult[] = many.map((row) => hit("雪", row.assetId!, 3)[0]);
    let shown: (() => void) | undefined;
    const calls = callsOver(async () => all);
    calls.nodes.mockImplementationOnce((_q, ids) => new Promise((resolve) => (shown = () => resolve(all.filter((r) => ids.includes(r.node_id))))));
    const { result } = renderHook(() => useBinderSearch("雪", many, 0, calls));
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.known).toBeNull();
    expect(result.current.results).toHaveLength(400);
    expect(result.current.results[0].fragments[0].text).toBe("該当箇所を読み込み中...");
    await act(async () => shown!());
    expect(result.current.results[0]).toEqual(all[0]);
    expect(calls.nodes).toHaveBeenCalledTimes(1);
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
      nodes: vi.fn((q: string) => new Promise<SearchResult[]>((resolve) => late.set(q, resolve))),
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

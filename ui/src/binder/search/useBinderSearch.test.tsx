// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchResult } from "../../shell/commandTypes";
import { SEARCH_DELAY_MS, useBinderSearch } from "./useBinderSearch";

const hit = (node: string): SearchResult[] => [{ node_id: node, title: node, fragments: [] }];

describe("the binder search", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks once, 150 ms after the last key, and never for a blank term", async () => {
    const search = vi.fn(async (q: string) => hit(q));
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, search), { initialProps: { typed: "" } });
    for (const typed of ["a", "ab", "abc"]) {
      rerender({ typed });
      await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS - 10));
    }
    expect(search).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(10));
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith("abc");
    expect(result.current.results).toEqual(hit("abc"));
    rerender({ typed: "  " });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(search).toHaveBeenCalledTimes(1);
    expect(result.current.results).toEqual([]);
  });

  it("never shows an older term's late answer over a newer one", async () => {
    const answers = new Map<string, (r: SearchResult[]) => void>();
    const search = (q: string) => new Promise<SearchResult[]>((resolve) => answers.set(q, resolve));
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, search), { initialProps: { typed: "old" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    rerender({ typed: "new" });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    await act(async () => answers.get("new")!(hit("new")));
    await act(async () => answers.get("old")!(hit("old")));
    expect(result.current.term).toBe("new");
    expect(result.current.results).toEqual(hit("new"));
    expect(result.current.resultsFor).toBe("new");
  });

  it("keeps the results with the term they answer while a newer one is asked", async () => {
    const answers = new Map<string, (r: SearchResult[]) => void>();
    const search = (q: string) => new Promise<SearchResult[]>((resolve) => answers.set(q, resolve));
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, search), { initialProps: { typed: "月" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    await act(async () => answers.get("月")!(hit("月")));
    rerender({ typed: "月が" });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.term).toBe("月が");
    expect(result.current).toMatchObject({ resultsFor: "月", results: hit("月") });
    await act(async () => answers.get("月が")!(hit("月が")));
    expect(result.current).toMatchObject({ resultsFor: "月が", results: hit("月が") });
  });

  it("clears the results when the search fails", async () => {
    let fail = false;
    const search = vi.fn(async (q: string) => {
      if (fail) throw new Error("refused");
      return hit(q);
    });
    const { result, rerender } = renderHook(({ typed }) => useBinderSearch(typed, search), { initialProps: { typed: "a" } });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.results).toHaveLength(1);
    fail = true;
    rerender({ typed: "b" });
    await act(async () => void vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.results).toEqual([]);
  });
});

import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dismissToast, showToastIn, toastHistoryAtom, visibleToastsAtom } from "./toast";

describe("toasts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows the newest three, keeps all in the history and expires after the duration", () => {
    const store = createStore();
    for (const m of ["a", "b", "c", "d"]) showToastIn("info", m, {}, store);
    expect(store.get(visibleToastsAtom).map((t) => t.message)).toEqual(["b", "c", "d"]);
    expect(store.get(toastHistoryAtom).map((t) => t.message)).toEqual(["d", "c", "b", "a"]);
    vi.advanceTimersByTime(3999);
    expect(store.get(visibleToastsAtom)).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(store.get(visibleToastsAtom)).toEqual([]);
    expect(store.get(toastHistoryAtom)).toHaveLength(4);
  });

  it("keeps a toast with no duration until it is dismissed, with unique ids", () => {
    const store = createStore();
    const kept = showToastIn("error", "stays", { durationMs: 0 }, store);
    const other = showToastIn("success", "goes", { durationMs: 10 }, store);
    expect(kept.id).not.toBe(other.id);
    expect(kept.id).toMatch(/^toast-\d+-\d+$/);
    expect(kept).not.toHaveProperty("expiresAt");
    vi.advanceTimersByTime(60_000);
    expect(store.get(visibleToastsAtom).map((t) => t.message)).toEqual(["stays"]);
    dismissToast(kept.id, store);
    expect(store.get(visibleToastsAtom)).toEqual([]);
  });

  it("cuts the history to thirty", () => {
    const store = createStore();
    for (let i = 0; i < 35; i++) showToastIn("info", `m${i}`, {}, store);
    expect(store.get(toastHistoryAtom)).toHaveLength(30);
    expect(store.get(toastHistoryAtom)[0].message).toBe("m34");
  });
});

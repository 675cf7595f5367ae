// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { useMemo } from "react";
import { describe, expect, it } from "vitest";
import { useRowWindow, visibleRange } from "./useRowWindow";

describe("the mounted rows of a tall tree", () => {
  it.each([
    { name: "the top", top: 0, height: 340, count: 5000, want: { start: 0, end: 19 } },
    { name: "the middle", top: 34 * 1000, height: 340, count: 5000, want: { start: 992, end: 1019 } },
    { name: "the end never passes the last row", top: 34 * 4995, height: 340, count: 5000, want: { start: 4987, end: 5000 } },
    { name: "a short tree", top: 0, height: 900, count: 3, want: { start: 0, end: 3 } },
  ])("$name", ({ top, height, count, want }) => expect(visibleRange(top, height, count)).toEqual(want));
});

describe("the window as a tree grows and shrinks", () => {
  // A hook called after the window's (as the tree's row list is) must keep
  // its place through the render in which the count changes.
  const box = { current: typeof document === "undefined" ? null : document.createElement("div") };
  const useWindowAndAfter = (count: number) => {
    const range = useRowWindow(box, count);
    const after = useMemo(() => `${range.start}-${range.end}`, [range.start, range.end]);
    return { range, after };
  };

  it.each([
    { name: "past the window", from: 10, to: 5000, want: { start: 0, end: 45 } },
    { name: "back under it", from: 5000, to: 10, want: { start: 0, end: 10 } },
  ])("$name", ({ from, to, want }) => {
    const { result, rerender } = renderHook(({ count }) => useWindowAndAfter(count), { initialProps: { count: from } });
    rerender({ count: to });
    expect(result.current.range).toEqual(want);
    expect(result.current.after).toBe(`${want.start}-${want.end}`);
  });
});

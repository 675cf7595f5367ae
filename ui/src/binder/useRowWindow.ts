import { useEffect, useState, type RefObject } from "react";
import { BinderLayout } from "./model/layout";

const OVERSCAN = 8;
// Trees up to this size mount whole, so that the page's own find and
// assistive tools see every row.
export const WINDOW_FROM = 300;

export interface RowWindow {
  start: number;
  end: number;
}

// The rows of a tall tree that the scroll box can show, with a margin either
// side. Only these are mounted: every mounted row registers with the drag
// context, and thousands of them make each registration cost them all.
export function visibleRange(scrollTop: number, height: number, count: number, offset = 0): RowWindow {
  const first = Math.floor(Math.max(0, scrollTop - offset) / BinderLayout.ITEM_HEIGHT);
  const shown = Math.ceil(height / BinderLayout.ITEM_HEIGHT) + 1;
  return { start: Math.max(0, first - OVERSCAN), end: Math.min(count, first + shown + OVERSCAN) };
}

export function useRowWindow(scroller: RefObject<HTMLElement | null> | undefined, count: number): RowWindow {
  const [range, setRange] = useState<RowWindow>(() => (count <= WINDOW_FROM ? { start: 0, end: count } : visibleRange(0, 1200, count)));
  const [counted, setCounted] = useState(count);
  // A tree that grows past the window (another bind chosen) is windowed in
  // the same render, from the scroll box as it is: rows mounted for a render
  // only to be unmounted by the effect below would cost the first paint.
  // The render goes on to the effect all the same: a hook left out would
  // shift the hooks its caller calls after this one.
  let shown = range;
  if (counted !== count) {
    setCounted(count);
    const box = scroller?.current;
    shown = count <= WINDOW_FROM ? { start: 0, end: count } : visibleRange(box?.scrollTop ?? 0, box?.clientHeight || 1200, count);
    setRange(shown);
  }
  useEffect(() => {
    const box = scroller?.current;
    if (!box || count <= WINDOW_FROM) {
      setRange({ start: 0, end: count });
      return;
    }
    const update = () => {
      const next = visibleRange(box.scrollTop, box.clientHeight || 1200, count);
      setRange((old) => (old.start === next.start && old.end === next.end ? old : next));
    };
    update();
    box.addEventListener("scroll", update, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(update);
    observer?.observe(box);
    return () => {
      box.removeEventListener("scroll", update);
      observer?.disconnect();
    };
  }, [scroller, count]);
  return shown;
}

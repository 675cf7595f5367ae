export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const GAP = 4;
const MARGIN = 8;

// Where a menu goes: below its button, left-aligned (right-aligned when it
// would run out on the right), above when it would run out at the bottom,
// then kept inside the clipping box less a margin.
export function placeMenu(button: Box, size: { width: number; height: number }, clip: Box): { left: number; top: number } {
  let left = button.left;
  if (left + size.width > clip.right - MARGIN) left = button.right - size.width;
  let top = button.bottom + GAP;
  if (top + size.height > clip.bottom - MARGIN) top = button.top - GAP - size.height;
  left = Math.max(clip.left + MARGIN, Math.min(left, clip.right - MARGIN - size.width));
  top = Math.max(clip.top + MARGIN, Math.min(top, clip.bottom - MARGIN - size.height));
  return { left, top };
}

// The nearest ancestor that clips its content, else the window.
export function clipBox(element: Element | null): Box {
  for (let node = element?.parentElement ?? null; node !== null; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (/(auto|scroll|hidden|clip)/.test(style.overflow + style.overflowX + style.overflowY)) {
      const r = node.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    }
  }
  return { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
}

// A transformed ancestor makes fixed positions relative to itself.
export function fixedOrigin(element: Element | null): { x: number; y: number } {
  for (let node = element?.parentElement ?? null; node !== null; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.transform !== "none" || style.filter !== "none" || style.contain.includes("paint")) {
      const r = node.getBoundingClientRect();
      return { x: r.left, y: r.top };
    }
  }
  return { x: 0, y: 0 };
}

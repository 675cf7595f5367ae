// Where the typewriter keeps the caret's line: 60 % down the editor area,
// inside a band a few lines high.

export const TARGET_RATIO = 0.6;
export const MIN_AREA_HEIGHT = 150;
const INSIDE_MARGIN = 5;
const SMOOTH_THRESHOLD = 2;

export interface Band {
  target: number;
  height: number;
}

// null: an area this low never scrolls by itself.
export function bandFor(overlayTop: number, overlayHeight: number, lineHeight: number): Band | null {
  if (overlayHeight < MIN_AREA_HEIGHT || !(lineHeight > 0)) return null;
  const lines = Math.max(3, Math.round((0.15 * overlayHeight) / lineHeight));
  return { target: overlayTop + TARGET_RATIO * overlayHeight, height: lineHeight * lines };
}

// The caret is outside when its centre lies less than 5 px inside either edge.
export function caretOutside(band: Band, caretCentre: number): boolean {
  const top = band.target - band.height / 2;
  const bottom = band.target + band.height / 2;
  return caretCentre < top + INSIDE_MARGIN || caretCentre > bottom - INSIDE_MARGIN;
}

export type Scroll = { kind: "none" } | { kind: "jump"; by: number } | { kind: "smooth"; by: number };

// How far to scroll, in whole lines, to bring the caret to the target.
export function alignment(band: Band, caretCentre: number, lineHeight: number, jump: boolean): Scroll {
  if (!jump && !caretOutside(band, caretCentre)) return { kind: "none" };
  const by = Math.round((caretCentre - band.target) / lineHeight) * lineHeight;
  if (jump) return { kind: "jump", by };
  return Math.abs(by) > SMOOTH_THRESHOLD ? { kind: "smooth", by } : { kind: "none" };
}

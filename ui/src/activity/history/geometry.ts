import type { Bar } from "./bars";

// Where the bar chart puts everything, in SVG units (px).

export const PLOT_HEIGHT = 244;
export const BASELINE = 204;
export const FULL_SCALE = 188;
export const AXIS_WIDTH = 40;
export const MIN_SLOT = 32;

export interface Geometry {
  plotWidth: number;
  pitch: number;
  barWidth: number;
  x: (i: number) => number;
}

export function geometry(n: number, width: number, scrolling: boolean): Geometry {
  const plotWidth = scrolling ? Math.max(n * MIN_SLOT, width - 80) : width - 80;
  const pitch = (plotWidth - 24) / Math.max(n - 1, 1);
  return { plotWidth, pitch, barWidth: Math.max(pitch * 0.65, 4), x: (i) => barX(i, pitch) };
}

// The centre of bar i.
export const barX = (i: number, pitch: number) => 12 + i * pitch;

export const scaleOf = (bars: Bar[]) => Math.max(1, ...bars.map((b) => b.keyCount));

export const hasData = (bars: Bar[]) => bars.some((b) => b.keyCount > 0 || b.workMinutes > 0);

export interface Segment {
  kind: "stress" | "thinking" | "flow" | "normal";
  y: number;
  height: number;
}

// A bar from the baseline up: stress, thinking, flow by their share of the
// three, or one normal segment when no state time was recorded.
export function segments(bar: Bar, scale: number): Segment[] {
  const height = bar.keyCount > 0 ? (bar.keyCount / scale) * FULL_SCALE : 0;
  if (height <= 0.5) return [];
  const states = bar.flow_seconds + bar.thinking_seconds + bar.stress_seconds;
  if (states <= 0.01) return [{ kind: "normal", y: BASELINE - height, height }];
  const out: Segment[] = [];
  let top = BASELINE;
  for (const [kind, seconds] of [
    ["stress", bar.stress_seconds],
    ["thinking", bar.thinking_seconds],
    ["flow", bar.flow_seconds],
  ] as const) {
    const h = (seconds / states) * height;
    if (h < 0.5) continue;
    top -= h;
    out.push({ kind, y: top, height: h });
  }
  return out;
}

export const gridY = (fraction: number) => 16 + (1 - fraction) * FULL_SCALE;

export function axisLabel(value: number, unitK: string): string {
  if (value >= 1000) return `${(value / 1000).toFixed(value >= 10_000 ? 0 : 1)}${unitK}`;
  return String(Math.round(value));
}

// Every label up to 14 bars, every second up to 30, every fifth beyond.
export function labelShown(index: number, n: number): boolean {
  const step = n <= 14 ? 1 : n <= 30 ? 2 : 5;
  return index % step === 0;
}

export function barAt(pointerX: number, pitch: number, n: number): number | null {
  const i = Math.round((pointerX - 12) / pitch) || 0;
  return i >= 0 && i < n ? i : null;
}

// A press that travels more than 4 px is a drag, never a click.
export const DRAG_THRESHOLD = 4;
export const isDrag = (travel: number) => Math.abs(travel) > DRAG_THRESHOLD;

export function tooltipPlace(x: number, y: number, boxWidth: number): { left: number; top: number } {
  return { left: Math.min(x + 14, boxWidth - 240), top: Math.max(y - 80, 4) };
}

function parts(totalSeconds: number): [number, number, number] {
  const s = Math.round(totalSeconds);
  return [Math.floor(s / 3600), Math.floor((s % 3600) / 60), s % 60];
}

type Translate = (key: string) => string;

// The hours and minutes of a duration, each with its unit: hours when any,
// minutes when any or hours.
function head(h: number, m: number, t: Translate): string {
  return `${h > 0 ? `${h}${t("analytics.units.hour")}` : ""}${m > 0 || h > 0 ? `${m}${t("analytics.units.minute")}` : ""}`;
}

// "1h0m0s": seconds always.
export function tooltipDuration(seconds: number, t: Translate): string {
  const [h, m, s] = parts(seconds);
  return `${head(h, m, t)}${s}${t("analytics.units.second")}`;
}

// As the tooltip, but seconds only when not 0 or alone.
export function summaryDuration(seconds: number, t: Translate): string {
  const [h, m, s] = parts(seconds);
  const front = head(h, m, t);
  return s !== 0 || front === "" ? `${front}${s}${t("analytics.units.second")}` : front;
}

export const ringValue = (v: number) => (Number.isNaN(v) ? 0 : Math.min(100, Math.max(0, v)));

// A rectangle with corners rounded by r as path data, in tenths of a pixel
// (the path is drawn scaled by PATH_SCALE); a whole state's segments go into
// one path, so a year of bars costs the page four elements. Whole numbers
// are what makes a year cheap: written as fractions, its coordinates cost
// the chart more time in number formatting (and the browser in parsing)
// than all the rest of its drawing.
export const PATH_SCALE = 0.1;
export function roundedRect(x: number, y: number, w: number, h: number, r = 1): string {
  const left = Math.round(x * 10);
  const top = Math.round(y * 10);
  const width = Math.round((x + w) * 10) - left;
  const height = Math.round((y + h) * 10) - top;
  const q = Math.floor(Math.min(r * 10, width / 2, height / 2));
  const across = width - 2 * q;
  const down = height - 2 * q;
  return `M${left + q},${top}h${across}a${q},${q} 0 0 1 ${q},${q}v${down}a${q},${q} 0 0 1 ${-q},${q}h${-across}a${q},${q} 0 0 1 ${-q},${-q}v${-down}a${q},${q} 0 0 1 ${q},${-q}z`;
}

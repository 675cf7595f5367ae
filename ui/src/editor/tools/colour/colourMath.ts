// Colour conversions of the picker. Components run 0..1, hue 0..360
// degrees; every result is clamped to its range.

export interface Hsv {
  h: number;
  s: number;
  v: number;
}
export interface Rgb {
  r: number;
  g: number;
  b: number;
}
export interface Hls {
  h: number;
  l: number;
  s: number;
}
export interface Cmyk {
  c: number;
  m: number;
  y: number;
  k: number;
}

export const clamp = (value: number, low = 0, high = 1) => Math.min(high, Math.max(low, value));
const hue = (h: number) => {
  const wrapped = ((h % 360) + 360) % 360;
  return Number.isFinite(wrapped) ? wrapped : 0;
};

export const DEFAULT_HSV: Hsv = { h: 0, s: 0, v: 17 / 255 };
export const SWATCHES = ["#111111", "#4b5563", "#9ca3af", "#dc2626", "#ea580c", "#ca8a04", "#16a34a", "#0d9488", "#2563eb", "#7c3aed", "#db2777", "#ffffff"] as const;
export const MODELS = ["hsv", "hls", "rgb", "cmyk", "hex"] as const;
export type Model = (typeof MODELS)[number];
const GREY = 0.0001;
const BLACK_K = 0.999999999;

export function parseColour(text: string): Rgb | null {
  const t = text.trim();
  let digits: string;
  if (/^#[0-9a-f]{6}$/i.test(t)) digits = t.slice(1);
  else if (/^#[0-9a-f]{3}$/i.test(t)) digits = [...t.slice(1)].map((d) => d + d).join("");
  else if (/^[0-9a-f]{6}$/i.test(t)) digits = t;
  else return null;
  const n = parseInt(digits, 16);
  return { r: ((n >> 16) & 255) / 255, g: ((n >> 8) & 255) / 255, b: (n & 255) / 255 };
}

export function rgbToText({ r, g, b }: Rgb): string {
  return "#" + [r, g, b].map((c) => Math.round(clamp(c) * 255).toString(16).padStart(2, "0")).join("");
}

export function rgbToHsv({ r, g, b }: Rgb): Hsv {
  [r, g, b] = [clamp(r), clamp(g), clamp(b)];
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  let h = 0;
  if (d > 0) {
    if (max === r) h = 60 * (((g - b) / d) % 6);
    else if (max === g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
  }
  if (h < 0) h += 360;
  return { h: hue(h), s: max === 0 ? 0 : clamp(d / max), v: clamp(max) };
}

export function hsvToRgb({ h, s, v }: Hsv): Rgb {
  const hh = hue(h) / 60;
  [s, v] = [clamp(s), clamp(v)];
  const c = v * s;
  const x = c * (1 - Math.abs((hh % 2) - 1));
  const m = v - c;
  const sector = Math.floor(hh) % 6;
  const [r, g, b] = [
    [c, x, 0],
    [x, c, 0],
    [0, c, x],
    [0, x, c],
    [x, 0, c],
    [c, 0, x],
  ][sector];
  return { r: clamp(r + m), g: clamp(g + m), b: clamp(b + m) };
}

export function hsvToHls({ h, s, v }: Hsv): Hls {
  [s, v] = [clamp(s), clamp(v)];
  const l2 = (2 - s) * v;
  const saturation = l2 > 0 && l2 < 2 ? (s * v) / (l2 <= 1 ? l2 : 2 - l2) : 0;
  return { h: hue(h), l: clamp(l2 / 2), s: clamp(saturation) };
}

export function hlsToHsv({ h, l, s }: Hls): Hsv {
  [l, s] = [clamp(l), clamp(s)];
  const t = s * (l < 0.5 ? l : 1 - l);
  const v = l + t;
  return { h: hue(h), s: t > 0 ? clamp((2 * t) / (l + t)) : 0, v: clamp(v) };
}

export function rgbToCmyk({ r, g, b }: Rgb): Cmyk {
  [r, g, b] = [clamp(r), clamp(g), clamp(b)];
  const k = 1 - Math.max(r, g, b);
  if (k >= BLACK_K) return { c: 0, m: 0, y: 0, k: 1 };
  const part = (x: number) => clamp((1 - x - k) / (1 - k));
  return { c: part(r), m: part(g), y: part(b), k: clamp(k) };
}

export function cmykToRgb({ c, m, y, k }: Cmyk): Rgb {
  const part = (x: number) => clamp((1 - clamp(x)) * (1 - clamp(k)));
  return { r: part(c), g: part(m), b: part(y) };
}

// A colour taken from RGB keeps the panel's hue while it is grey, so the
// hue slider and the ring do not jump to red.
export function fromRgb(rgb: Rgb, currentHue: number): Hsv {
  const hsv = rgbToHsv(rgb);
  return hsv.s < GREY ? { ...hsv, h: currentHue } : hsv;
}

export const hsvToText = (hsv: Hsv) => rgbToText(hsvToRgb(hsv));

// The hex field: a missing "#" is added; null when it is no colour.
export function parseHexField(text: string): Rgb | null {
  const t = text.trim();
  return parseColour(t.startsWith("#") ? t : `#${t}`);
}

// A typed slider value: clamped to its range, or null when it is no number.
export function parseSliderValue(text: string, low: number, high: number): number | null {
  if (text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? clamp(n, low, high) : null;
}

// The barycentric weights of the triangle's pure hue (u) and white (v) corners as lightness and saturation.
export function triangleToHls(u: number, v: number): { l: number; s: number } {
  const l = clamp(v + u / 2);
  const divisor = 1 - Math.abs(2 * l - 1);
  return { l, s: divisor < 0.000001 ? 0 : clamp(u / divisor) };
}

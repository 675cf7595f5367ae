import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { clamp, hlsToHsv, hsvToHls, hsvToRgb, triangleToHls, type Hsv } from "./colourMath";

export const WHEEL_SIZE = 176;
const OUTLINE = "rgba(0, 0, 0, 0.35)";

export interface WheelGeometry {
  centre: number;
  outer: number;
  inner: number;
  side: number;
  corners: [number, number][];
}

export function wheelGeometry(size = WHEEL_SIZE): WheelGeometry {
  const centre = size / 2;
  const outer = size / 2 - 2;
  const inner = outer * 0.82;
  const side = inner * Math.SQRT2 * 0.88;
  const r = inner * 0.86;
  // Pure hue at the top, white 120° clockwise, black 240°.
  const corners = [0, 120, 240].map((deg) => {
    const a = (deg * Math.PI) / 180;
    return [centre + r * Math.sin(a), centre - r * Math.cos(a)] as [number, number];
  });
  return { centre, outer, inner, side, corners };
}

// The angle of a point from the top, clockwise, in degrees.
export function angleOf(g: WheelGeometry, x: number, y: number): number {
  const deg = (Math.atan2(x - g.centre, -(y - g.centre)) * 180) / Math.PI;
  return (deg + 360) % 360;
}

export function onRing(g: WheelGeometry, x: number, y: number): boolean {
  const d = Math.hypot(x - g.centre, y - g.centre);
  return d >= g.inner - 1 && d <= g.outer + 2;
}

function barycentric(g: WheelGeometry, x: number, y: number): [number, number, number] {
  const [[ax, ay], [bx, by], [cx, cy]] = g.corners;
  const det = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
  const u = ((by - cy) * (x - cx) + (cx - bx) * (y - cy)) / det;
  const v = ((cy - ay) * (x - cx) + (ax - cx) * (y - cy)) / det;
  return [u, v, 1 - u - v];
}

function nearestOnSegment(px: number, py: number, [ax, ay]: [number, number], [bx, by]: [number, number]): [number, number] {
  const dx = bx - ax;
  const dy = by - ay;
  const t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return [ax + t * dx, ay + t * dy];
}

// A point of the plane as the colour it picks: saturation and value in the
// square, lightness and saturation in the triangle.
export function planeColour(g: WheelGeometry, triangle: boolean, x: number, y: number, current: Hsv): Hsv {
  if (!triangle) {
    const left = g.centre - g.side / 2;
    const top = g.centre - g.side / 2;
    return { h: current.h, s: clamp((x - left) / g.side), v: clamp(1 - (y - top) / g.side) };
  }
  let [u, v, w] = barycentric(g, x, y);
  if (u < 0 || v < 0 || w < 0) {
    const [a, b, c] = g.corners;
    const candidates = [nearestOnSegment(x, y, a, b), nearestOnSegment(x, y, b, c), nearestOnSegment(x, y, c, a)];
    const [nx, ny] = candidates.reduce((best, p) => (Math.hypot(p[0] - x, p[1] - y) < Math.hypot(best[0] - x, best[1] - y) ? p : best));
    [u, v, w] = barycentric(g, nx, ny);
  }
  const { l, s } = triangleToHls(clamp(u), clamp(v));
  void w;
  return hlsToHsv({ h: current.h, l, s });
}

function markerAt(g: WheelGeometry, triangle: boolean, hsv: Hsv): [number, number] {
  if (!triangle) return [g.centre - g.side / 2 + hsv.s * g.side, g.centre - g.side / 2 + (1 - hsv.v) * g.side];
  const { l, s } = hsvToHls(hsv);
  // Invert lightness = v + u/2 and saturation = u / (1 - |2l - 1|).
  const u = s * (1 - Math.abs(2 * l - 1));
  const v = clamp(l - u / 2);
  const w = clamp(1 - u - v);
  const [[ax, ay], [bx, by], [cx, cy]] = g.corners;
  return [u * ax + v * bx + w * cx, u * ay + v * by + w * cy];
}

function draw(canvas: HTMLCanvasElement, hsv: Hsv, triangle: boolean) {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = WHEEL_SIZE * ratio;
  canvas.height = WHEEL_SIZE * ratio;
  const ctx = canvas.getContext("2d");
  if (ctx === null) return;
  ctx.scale(ratio, ratio);
  const g = wheelGeometry();
  for (let step = 0; step < 720; step++) {
    const a0 = ((step / 2 - 90) * Math.PI) / 180;
    const a1 = (((step + 1.2) / 2 - 90) * Math.PI) / 180;
    ctx.beginPath();
    ctx.arc(g.centre, g.centre, g.outer, a0, a1);
    ctx.arc(g.centre, g.centre, g.inner, a1, a0, true);
    ctx.closePath();
    const { r, g: gg, b } = hsvToRgb({ h: step / 2, s: 1, v: 1 });
    ctx.fillStyle = `rgb(${r * 255}, ${gg * 255}, ${b * 255})`;
    ctx.fill();
  }
  const res = 2;
  if (!triangle) {
    const cells = Math.ceil(g.side * res);
    const left = g.centre - g.side / 2;
    const image = ctx.createImageData(cells, cells);
    for (let y = 0; y < cells; y++)
      for (let x = 0; x < cells; x++) {
        const { r, g: gg, b } = hsvToRgb({ h: hsv.h, s: x / (cells - 1), v: 1 - y / (cells - 1) });
        const i = (y * cells + x) * 4;
        image.data.set([r * 255, gg * 255, b * 255, 255], i);
      }
    const off = document.createElement("canvas");
    off.width = cells;
    off.height = cells;
    off.getContext("2d")?.putImageData(image, 0, 0);
    ctx.drawImage(off, left, left, g.side, g.side);
  } else {
    const cells = Math.ceil(WHEEL_SIZE * res);
    const image = ctx.createImageData(cells, cells);
    for (let y = 0; y < cells; y++)
      for (let x = 0; x < cells; x++) {
        const [u, v, w] = barycentric(g, x / res, y / res);
        const edge = Math.min(u, v, w);
        if (edge < -0.02) continue;
        const { l, s } = triangleToHls(clamp(u), clamp(v));
        const { r, g: gg, b } = hsvToRgb(hlsToHsv({ h: hsv.h, l, s }));
        const alpha = clamp((edge + 0.02) / 0.02) * 255;
        image.data.set([r * 255, gg * 255, b * 255, alpha], (y * cells + x) * 4);
      }
    const off = document.createElement("canvas");
    off.width = cells;
    off.height = cells;
    off.getContext("2d")?.putImageData(image, 0, 0);
    ctx.drawImage(off, 0, 0, WHEEL_SIZE, WHEEL_SIZE);
  }
  ctx.strokeStyle = OUTLINE;
  ctx.lineWidth = 1;
  for (const radius of [g.outer, g.inner]) {
    ctx.beginPath();
    ctx.arc(g.centre, g.centre, radius, 0, 2 * Math.PI);
    ctx.stroke();
  }
  const ring = ((hsv.h - 90) * Math.PI) / 180;
  const mid = (g.outer + g.inner) / 2;
  const markers: [number, number][] = [[g.centre + mid * Math.cos(ring), g.centre + mid * Math.sin(ring)], markerAt(g, triangle, hsv)];
  for (const [x, y] of markers) {
    ctx.beginPath();
    ctx.arc(x, y, 5, 0, 2 * Math.PI);
    ctx.fillStyle = "#ffffff";
    ctx.fill();
    ctx.strokeStyle = "rgba(0, 0, 0, 0.6)";
    ctx.stroke();
  }
}

// The hue ring around a saturation-value square (a lightness triangle in HLS).
export function ColorWheel({ hsv, triangle, onChange, onCommit }: { hsv: Hsv; triangle: boolean; onChange: (hsv: Hsv) => void; onCommit: () => void }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const gesture = useRef<"hue" | "plane" | null>(null);
  const latest = useRef(hsv);
  latest.current = hsv;
  useEffect(() => {
    if (canvas.current !== null) draw(canvas.current, hsv, triangle);
  }, [hsv, triangle]);
  const point = (event: React.PointerEvent<HTMLCanvasElement>) => {
    const r = event.currentTarget.getBoundingClientRect();
    return [event.clientX - r.left, event.clientY - r.top] as const;
  };
  const move = (event: React.PointerEvent<HTMLCanvasElement>) => {
    if (gesture.current === null) return;
    const [x, y] = point(event);
    const g = wheelGeometry();
    onChange(gesture.current === "hue" ? { ...latest.current, h: angleOf(g, x, y) } : planeColour(g, triangle, x, y, latest.current));
  };
  return (
    <canvas
      ref={canvas}
      data-testid="colour-wheel"
      aria-label={t("editor.colour.wheel")}
      style={{ width: WHEEL_SIZE, height: WHEEL_SIZE, touchAction: "none" }}
      onPointerDown={(event) => {
        const [x, y] = point(event);
        gesture.current = onRing(wheelGeometry(), x, y) ? "hue" : "plane";
        event.currentTarget.setPointerCapture(event.pointerId);
        move(event);
      }}
      onPointerMove={move}
      onPointerUp={() => {
        if (gesture.current === null) return;
        gesture.current = null;
        onCommit();
      }}
    />
  );
}

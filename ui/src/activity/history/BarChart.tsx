import { motion, useReducedMotion } from "motion/react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent } from "react";
import { useTranslation } from "react-i18next";
import type { Bar } from "./bars";
import {
  AXIS_WIDTH,
  axisLabel,
  barAt,
  barX,
  BASELINE,
  geometry,
  gridY,
  hasData,
  isDrag,
  labelShown,
  PATH_SCALE,
  PLOT_HEIGHT,
  scaleOf,
  roundedRect,
  segments,
  tooltipDuration,
  tooltipPlace,
  type Segment,
} from "./geometry";

export type Period = "yearly" | "monthly" | "daily" | "hourly" | "minute";

export interface BarChartProps {
  bars: Bar[];
  labels: string[];
  period: Period;
  onBarClick?: (index: number, label: string) => void;
  scrolling: boolean;
}

const FILL: Record<Segment["kind"], string> = {
  stress: "var(--color-ui-chart-stress-opacity)",
  thinking: "var(--color-ui-chart-thinking-opacity)",
  flow: "var(--color-ui-chart-flow-opacity)",
  normal: "var(--color-ui-chart-normal-opacity)",
};

const cubicOut = [0.33, 1, 0.68, 1] as const;
const quartOut = [0.25, 1, 0.5, 1] as const;

// The chart's box is measured whenever it is on screen: an empty period
// shows no box, so the observer follows the element, not the first render.
function useWidth() {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const [width, setWidth] = useState(600);
  useLayoutEffect(() => {
    if (element === null || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => entry.contentRect.width > 0 && setWidth(entry.contentRect.width + AXIS_WIDTH));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return { box: setElement, width };
}

// The keystroke bars of one period, each split by time in flow, thinking and
// stress; drawn by hand in SVG.
export function BarChart({ bars, labels, period, onBarClick, scrolling }: BarChartProps) {
  const { t, i18n } = useTranslation();
  const reduced = useReducedMotion() === true;
  const { box, width } = useWidth();
  const scroller = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; scroll: number; moved: boolean } | null>(null);
  const swallow = useRef(false);
  const [tip, setTip] = useState<{ index: number; left: number; top: number } | null>(null);
  const [grabbing, setGrabbing] = useState(false);
  const firstShow = useRef(true);
  const n = bars.length;
  const g = useMemo(() => geometry(n, width, scrolling), [n, width, scrolling]);
  const scale = useMemo(() => scaleOf(bars), [bars]);
  // Keyed on the bars' placing, not on the width: a scrolling chart wider
  // than its box keeps its bars when the box is first measured.
  const { pitch, barWidth } = g;
  const paths = useMemo(() => {
    const d: Record<Segment["kind"], string[]> = { stress: [], thinking: [], flow: [], normal: [] };
    bars.forEach((bar, i) => {
      for (const s of segments(bar, scale)) d[s.kind].push(roundedRect(barX(i, pitch) - barWidth / 2, s.y, barWidth, s.height));
    });
    return (Object.keys(d) as Segment["kind"][]).map((kind) => ({ kind, count: d[kind].length, d: d[kind].join("") }));
  }, [bars, scale, pitch, barWidth]);
  const shown = hasData(bars);

  // Another period starts from its left end; a chart just shown is there
  // already, and asking would lay the whole year out once more.
  const shownPeriod = useRef(period);
  useEffect(() => {
    if (shownPeriod.current === period) return;
    shownPeriod.current = period;
    scroller.current?.scrollTo?.({ left: 0 });
  }, [period]);
  const rise = firstShow.current && shown;
  useEffect(() => {
    if (shown) firstShow.current = false;
  }, [shown]);

  if (!shown) {
    return (
      <div data-testid="chart-empty" className="flex h-[260px] flex-col items-center justify-center gap-2 rounded-xl border border-dashed border-ui-border text-ui-muted">
        <span className="text-4xl opacity-40">◈</span>
        {t("analytics.no_data")}
      </div>
    );
  }

  const local = (event: PointerEvent) => {
    const rect = scroller.current!.getBoundingClientRect();
    return { x: event.clientX - rect.left + (scroller.current!.scrollLeft ?? 0), y: event.clientY - rect.top, rect };
  };
  const onMove = (event: PointerEvent) => {
    const d = drag.current;
    if (d !== null && scrolling) {
      const travel = event.clientX - d.x;
      if (isDrag(travel)) d.moved = true;
      if (d.moved) {
        scroller.current!.scrollLeft = d.scroll - travel;
        setTip(null);
        return;
      }
    }
    if (d !== null) return;
    const { x, y, rect } = local(event);
    const index = barAt(x, g.pitch, n);
    setTip(index === null ? null : { index, ...tooltipPlace(x - (scroller.current!.scrollLeft ?? 0), y, rect.width) });
  };
  const onDown = (event: PointerEvent) => {
    if (!scrolling) return;
    drag.current = { x: event.clientX, scroll: scroller.current!.scrollLeft, moved: false };
    setGrabbing(true);
  };
  const end = () => {
    if (drag.current?.moved) swallow.current = true;
    drag.current = null;
    setGrabbing(false);
  };
  const onClick = (event: React.MouseEvent) => {
    if (swallow.current) {
      swallow.current = false;
      return;
    }
    if (onBarClick === undefined) return;
    const index = barAt(local(event as unknown as PointerEvent).x, g.pitch, n);
    if (index !== null) onBarClick(index, labels[index]);
  };

  const bar = tip !== null ? bars[tip.index] : null;
  const fractions = [0, 0.5, 1];
  return (
    <motion.div
      data-testid="bar-chart"
      data-period={period}
      initial={rise && !reduced ? { opacity: 0, y: 16 } : false}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.5, ease: quartOut }}
      className="relative flex"
    >
      <svg width={AXIS_WIDTH} height={PLOT_HEIGHT} className="shrink-0">
        {fractions.map((f) => (
          <text key={f} x={36} y={gridY(f) + 3} textAnchor="end" fontSize={9} fontFamily="monospace" fill="var(--color-ui-accent)" opacity={0.8}>
            {axisLabel(scale * f, t("analytics.chart.unit_k"))}
          </text>
        ))}
        <line x1={39} x2={39} y1={16} y2={BASELINE} stroke="var(--color-ui-accent)" opacity={0.4} />
      </svg>
      <div
        ref={(element) => {
          scroller.current = element;
          box(element);
        }}
        data-testid="chart-plot"
        data-pitch={g.pitch}
        className={`relative min-w-0 flex-1 select-none ${scrolling ? "overflow-x-auto" : "overflow-hidden"}`}
        style={{ cursor: grabbing ? "grabbing" : onBarClick ? "pointer" : "crosshair" }}
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={end}
        onPointerLeave={() => (end(), setTip(null))}
        onScroll={() => setTip(null)}
        onClick={onClick}
      >
        <svg width={g.plotWidth} height={PLOT_HEIGHT}>
          {fractions.map((f) => (
            <line key={f} x1={12} x2={g.plotWidth - 12} y1={gridY(f)} y2={gridY(f)} stroke="var(--color-ui-border)" strokeDasharray="3 4" opacity={0.3} />
          ))}
          <motion.g
            key={period}
            initial={reduced ? false : { opacity: 0 }}
            animate={{ opacity: 1 }}
            transition={{ duration: 0.55, delay: 0.3, ease: cubicOut }}
          >
            {paths.map(({ kind, count, d }) =>
              count > 0 ? <path key={kind} data-testid="bar-segments" data-kind={kind} data-count={count} d={d} transform={`scale(${PATH_SCALE})`} fill={FILL[kind]} /> : null,
            )}
          </motion.g>
          {labels.map((label, i) =>
            labelShown(i, n) ? (
              <text key={i} data-testid="bar-label" x={g.x(i)} y={236} textAnchor="middle" fontSize={9} fill="var(--color-ui-muted)">
                {label}
              </text>
            ) : null,
          )}
        </svg>
      </div>
      {bar !== null && tip !== null && (
        <div
          data-testid="chart-tooltip"
          className="pointer-events-none absolute z-10 w-[220px] rounded-lg border border-ui-border bg-ui-surface-bright p-2 text-xs shadow-lg"
          style={{ left: tip.left + AXIS_WIDTH, top: tip.top }}
        >
          <div className="text-[10px] font-bold text-ui-muted">{labels[tip.index]}</div>
          <div className="font-bold text-ui-accent">
            {t("statusbar.items.key_count")}: {bar.keyCount.toLocaleString(i18n.language)} {t("analytics.chart.key_count")}
          </div>
          {(bar.flow_seconds > 0 || bar.thinking_seconds > 0 || bar.stress_seconds > 0) && <hr className="my-1 border-ui-border" />}
          {bar.flow_seconds > 0 && (
            <div style={{ color: "var(--color-ui-chart-flow)" }}>
              {t("analytics.states.flow")}: {tooltipDuration(bar.flow_seconds, t)}
            </div>
          )}
          {bar.thinking_seconds > 0 && (
            <div style={{ color: "var(--color-ui-chart-thinking)" }}>
              {t("analytics.states.thinking")}: {tooltipDuration(bar.thinking_seconds, t)}
            </div>
          )}
          {bar.stress_seconds > 0 && (
            <div style={{ color: "var(--color-ui-chart-stress)" }}>
              {t("analytics.states.stress")}: {tooltipDuration(bar.stress_seconds, t)}
            </div>
          )}
        </div>
      )}
    </motion.div>
  );
}

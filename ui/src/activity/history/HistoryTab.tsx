import { motion, useReducedMotion } from "motion/react";
import { useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { BarChart, type Period } from "./BarChart";
import { choose, deeper, depth, displayLabel, shallower, summaryOf, type Bar, type Drill, type Level } from "./bars";
import { PeriodCarousel } from "./PeriodCarousel";
import { SummaryColumn } from "./SummaryColumn";

const PERIOD: Record<Level, Period> = { year: "yearly", month: "monthly", day: "daily", hour: "hourly", minute: "minute" };

function title(drill: Drill, t: (key: string, values?: Record<string, unknown>) => string): string {
  const { year, month, day, hour } = drill;
  switch (drill.level) {
    case "year":
      return t("analytics.chart_title.yearly_all");
    case "month":
      return t("analytics.chart_title.yearly_selected", { year });
    case "day":
      return t("analytics.chart_title.monthly", { year, month });
    case "hour":
      return t("analytics.chart_title.hourly", { year, month, day });
    case "minute":
      return t("analytics.chart_title.minute", { year, month, day, hour });
  }
}

// Keystrokes from years down to minutes; a bar opens its period.
export function HistoryTab({ drill, bars, onDrill }: { drill: Drill; bars: Bar[]; onDrill: (next: Drill) => void }) {
  const { t } = useTranslation();
  const reduced = useReducedMotion() === true;
  const previous = useRef(drill.level);
  const direction = Math.sign(depth(drill.level) - depth(previous.current));
  previous.current = drill.level;
  const labels = useMemo(() => bars.map((bar) => displayLabel(drill.level, bar.label, t)), [bars, drill.level, t]);
  const summary = useMemo(() => summaryOf(bars), [bars]);
  return (
    <div className="flex gap-4">
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <motion.div
          key={JSON.stringify(drill)}
          initial={reduced ? false : { opacity: 0, y: direction * 20 }}
          animate={{ opacity: 1, y: 0 }}
          transition={{ duration: 0.32, ease: [0.33, 1, 0.68, 1] }}
          className="rounded-xl border border-ui-border bg-ui-surface-offset p-4"
        >
          <div className="mb-2 flex items-start justify-between gap-2">
            <span data-testid="history-title" className="text-sm font-semibold">
              {title(drill, t)}
            </span>
            <PeriodCarousel drill={drill} onChoose={(i) => onDrill(choose(drill, i))} onUp={() => onDrill(shallower(drill))} />
          </div>
          <BarChart
            bars={bars}
            labels={labels}
            period={PERIOD[drill.level]}
            scrolling
            onBarClick={drill.level === "minute" ? undefined : (index) => onDrill(deeper(drill, bars[index].label))}
          />
        </motion.div>
        {drill.level === "year" && <p className="text-xs opacity-60">{t("analytics.history_hint")}</p>}
      </div>
      <SummaryColumn summary={summary} />
    </div>
  );
}

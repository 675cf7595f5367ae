import { useTranslation } from "react-i18next";
import { ScrollArea } from "../../base/kit/ScrollArea";
import { StatCard } from "../panel/cards";
import type { Summary } from "./bars";
import { ringValue, summaryDuration } from "./geometry";

function Ring({ label, value, colour }: { label: string; value: number; colour: string }) {
  const v = ringValue(value);
  const circumference = 2 * Math.PI * 22;
  return (
    <div className="flex flex-col items-center gap-1 text-[10px] text-ui-muted">
      <svg width={60} height={60} viewBox="0 0 60 60">
        <circle cx={30} cy={30} r={22} fill="none" stroke="var(--color-ui-border)" strokeOpacity={0.25} strokeWidth={5} />
        <circle
          cx={30}
          cy={30}
          r={22}
          fill="none"
          stroke={colour}
          strokeWidth={5}
          strokeLinecap="round"
          strokeDasharray={`${(v / 100) * circumference} ${circumference}`}
          transform="rotate(-90 30 30)"
          style={{ transition: "stroke-dasharray 0.35s" }}
        />
        <text x={30} y={34} textAnchor="middle" fontSize={12} fill="var(--color-ui-text)">
          {Math.round(v)}
        </text>
      </svg>
      {label}
    </div>
  );
}

// The period at a glance beside the chart.
export function SummaryColumn({ summary }: { summary: Summary }) {
  const { t, i18n } = useTranslation();
  return (
    <ScrollArea className="w-[300px] shrink-0">
      <div className="flex flex-col gap-3 pr-2">
        <span className="text-sm font-semibold">{t("analytics.history.period_summary")}</span>
        <StatCard testId="history-total" label={t("analytics.total_chars")} value={summary.totalKeys.toLocaleString(i18n.language)} accent />
        {summary.totalMinutes > 0 && (
          <StatCard
            testId="history-speed"
            size="sm"
            label={t("analytics.avg_key_speed")}
            value={`${Math.round(summary.totalKeys / summary.totalMinutes)} ${t("analytics.keys_per_minute")}`}
          />
        )}
        <div className="rounded-xl border border-ui-border p-3 text-xs">
          <div className="mb-2 text-ui-muted">{t("analytics.history.cognitive_summary")}</div>
          {(
            [
              ["flow", "text-ui-success", summary.flow],
              ["thinking", "text-ui-info", summary.thinking],
              ["stress", "text-ui-danger", summary.stress],
            ] as const
          ).map(([state, colour, seconds]) => (
            <div key={state} className="flex justify-between">
              <span className={colour}>{t(`analytics.states.${state}`)}</span>
              <span data-testid={`summary-${state}`} className="font-mono">
                {summaryDuration(seconds, t)}
              </span>
            </div>
          ))}
        </div>
        <div className="rounded-xl border border-ui-border p-3 text-xs">
          <div className="mb-2 text-ui-muted">{t("analytics.history.flow_status")}</div>
          <div className="flex justify-around">
            <Ring label={t("analytics.history.rings.immersion")} value={summary.flowDepth} colour="var(--color-ui-chart-flow)" />
            <Ring label={t("analytics.history.rings.thinking_depth")} value={summary.thinkingIdx} colour="var(--color-ui-chart-thinking)" />
            <Ring label={t("analytics.history.rings.stress")} value={summary.stressIdx} colour="var(--color-ui-chart-stress)" />
          </div>
        </div>
      </div>
    </ScrollArea>
  );
}

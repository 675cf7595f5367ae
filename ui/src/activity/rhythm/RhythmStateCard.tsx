import { useTranslation } from "react-i18next";
import { samePair, useProviderSelector, useWritingEngineProvider } from "../providers";
import { gaugePercent, stateColour, stateLabelKey } from "./liveRules";

// What the writer is doing right now, the engine's score and how far the
// current stretch has filled its window.
export function RhythmStateCard() {
  const { t } = useTranslation();
  return (
    <div data-testid="rhythm-card" className="flex flex-col gap-3 rounded-xl border border-ui-border bg-ui-surface-offset p-4">
      <span className="text-xs text-ui-muted">{t("analytics.activity.session_status")}</span>
      <StateLine />
      <Score />
      <Gauge />
    </div>
  );
}

function StateLine() {
  const { t } = useTranslation();
  const l1 = useProviderSelector(useWritingEngineProvider(), (p) => p.status.l1_status as string | undefined);
  const colour = stateColour(l1);
  return (
    <div data-testid="rhythm-state" data-colour={colour} className="flex items-center gap-2 text-sm font-semibold" style={{ color: colour }}>
      <span className="h-2 w-2 rounded-full" style={{ background: colour, boxShadow: `0 0 6px ${colour}` }} />
      {t(stateLabelKey(l1))}
    </div>
  );
}

function Score() {
  const { t } = useTranslation();
  const score = useProviderSelector(useWritingEngineProvider(), (p) => Math.round(p.status.saliency ?? 0));
  return (
    <div className="flex items-center justify-between text-xs">
      <span className="text-ui-muted">{t("analytics.activity.wr_writing_score")}</span>
      <span data-testid="rhythm-score" className="font-mono text-ui-accent">
        {score}
      </span>
    </div>
  );
}

function Gauge() {
  const [r, w] = useProviderSelector(
    useWritingEngineProvider(),
    (p) => [p.status.r_current ?? 100, p.status.w_limit ?? 100] as const,
    samePair,
  );
  return (
    <div className="h-2 overflow-hidden rounded-full bg-ui-border">
      <div
        data-testid="rhythm-gauge"
        className="h-full rounded-full"
        style={{
          width: `${gaugePercent(r, w)}%`,
          background: "linear-gradient(90deg, var(--color-ui-accent), #a78bfa)",
          transition: "width 0.5s",
        }}
      />
    </div>
  );
}

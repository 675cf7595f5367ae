import { useTranslation } from "react-i18next";
import { StatCard } from "./cards";
import { lastTwelveMonths, monthForm } from "./panelRules";
import type { AchievementsSummary, ExportStats } from "./statsApi";
import { ClosingNote, StreakCards } from "./StreakCards";

export function InsightsTab({
  summary,
  exports,
  month,
  onMonth,
}: {
  summary: AchievementsSummary | null;
  exports: ExportStats | null;
  month: string;
  onMonth: (month: string) => void;
}) {
  const { t, i18n } = useTranslation();
  const count = (n: number) => t("analytics.insights.times", { n: n.toLocaleString(i18n.language) });
  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center justify-between">
        <span className="text-sm font-semibold">{t("analytics.insights.saves_title")}</span>
        <label className="flex items-center gap-2 text-xs text-ui-muted">
          {t("analytics.insights.period")}
          <select data-testid="insights-month" className="ui-select" value={month} onChange={(e) => onMonth(e.target.value)}>
            {lastTwelveMonths(new Date()).map((m) => (
              <option key={m} value={m}>
                {monthForm(m, t)}
              </option>
            ))}
          </select>
        </label>
      </div>
      <StreakCards summary={summary} withUpdate={false} />
      {exports === null ? (
        <p data-testid="exports-loading" className="text-xs text-ui-muted">
          {t("analytics.insights.loading")}
        </p>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <StatCard
            testId="export-total"
            label={t("analytics.insights.export_total")}
            value={count(exports.total_count)}
            sub={t("analytics.insights.triggers", {
              onSave: exports.trigger_on_save_count,
              onExit: exports.trigger_on_exit_count,
              manual: exports.trigger_manual_count,
            })}
          />
          <StatCard testId="export-plans" label={t("analytics.insights.plan_kinds")} value={t("analytics.insights.kinds", { n: exports.plan_count })} />
        </div>
      )}
      <ClosingNote title={t("analytics.insights.title")} text={t("analytics.insights.desc")} />
    </div>
  );
}

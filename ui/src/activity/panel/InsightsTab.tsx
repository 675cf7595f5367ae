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
  const count = (n: number) => `${n.toLocaleString(i18n.language)}回`;
  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center justify-between">
        <span className="text-sm font-semibold">執筆保護・保存統計</span>
        <label className="flex items-center gap-2 text-xs text-ui-muted">
          表示期間:
          <select data-testid="insights-month" className="ui-select" value={month} onChange={(e) => onMonth(e.target.value)}>
            {lastTwelveMonths(new Date()).map((m) => (
              <option key={m} value={m}>
                {monthForm(m)}
              </option>
            ))}
          </select>
        </label>
      </div>
      <StreakCards summary={summary} withUpdate={false} />
      {exports === null ? (
        <p data-testid="exports-loading" className="text-xs text-ui-muted">
          統計データを読み込み中...
        </p>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <StatCard
            testId="export-total"
            label="期間内保存書き出し回数"
            value={count(exports.total_count)}
            sub={`自動保存: ${exports.trigger_on_save_count}回 / 終了時: ${exports.trigger_on_exit_count}回 / 手動: ${exports.trigger_manual_count}回`}
          />
          <StatCard testId="export-plans" label="プランの種類" value={`${exports.plan_count}種類`} />
        </div>
      )}
      <ClosingNote title={t("analytics.insights.title")} text={t("analytics.insights.desc")} />
    </div>
  );
}

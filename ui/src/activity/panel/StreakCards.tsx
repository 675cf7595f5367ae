import { useTranslation } from "react-i18next";
import type { AchievementsSummary } from "./statsApi";
import { StatCard } from "./cards";
import { lastUpdatedText } from "./panelRules";

export function StreakCards({ summary, withUpdate }: { summary: AchievementsSummary | null; withUpdate: boolean }) {
  const { t, i18n } = useTranslation();
  const day = t("analytics.units.day");
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
      <StatCard testId="streak" label={t("analytics.streak")} value={`${summary?.current_streak ?? 0}${day}`} accent size="lg" />
      {summary !== null && <StatCard testId="longest-streak" label={t("analytics.longest_streak")} value={`${summary.longest_streak}${day}`} />}
      {summary !== null && withUpdate && (
        <StatCard testId="last-updated" label={t("analytics.last_updated")} value={lastUpdatedText(summary.last_updated_at, i18n.language, t)} size="sm" />
      )}
    </div>
  );
}

export function ClosingNote({ title, text }: { title: string; text: string }) {
  return (
    <section className="rounded-xl border border-ui-border p-4 opacity-60">
      <h3 className="mb-1 text-sm font-semibold">{title}</h3>
      <p className="text-xs text-ui-muted">{text}</p>
    </section>
  );
}

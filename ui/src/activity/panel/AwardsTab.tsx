import { useTranslation } from "react-i18next";
import type { AchievementsSummary } from "./statsApi";
import { ClosingNote, StreakCards } from "./StreakCards";

export function AwardsTab({ summary }: { summary: AchievementsSummary | null }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-4">
      <StreakCards summary={summary} withUpdate />
      <ClosingNote title={t("analytics.achievements.title")} text={t("analytics.achievements.milestones_desc")} />
    </div>
  );
}

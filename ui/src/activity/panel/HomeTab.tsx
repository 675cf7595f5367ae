import { useTranslation } from "react-i18next";
import { BarChart } from "../history/BarChart";
import { displayLabel, type Bar } from "../history/bars";
import { useActivityProvider, useProviderSelector, useWritingEngineProvider } from "../providers";
import { RhythmStateCard } from "../rhythm/RhythmStateCard";
import { ClockCard, StatCard } from "./cards";
import { keyTip, writingTime } from "./panelRules";

// Today at a glance: the clock, today's keys with a tip, writing time, the
// live rhythm and the keys hour by hour.
export function HomeTab({ stored, bars }: { stored: number; bars: Bar[] }) {
  const { t, i18n } = useTranslation();
  const live = useProviderSelector(useWritingEngineProvider(), (p) => p.status.daily_key_count ?? 0);
  const writingMs = useProviderSelector(useActivityProvider(), (p) => p.aggregate_stats?.today_writing_ms ?? 0);
  return (
    <div className="flex flex-col gap-4">
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-4">
        <ClockCard />
        <StatCard
          testId="today-keys"
          label={t("analytics.today_words")}
          value={Math.max(live, stored).toLocaleString(i18n.language)}
          tip={keyTip(stored, new Date(), t)}
          accent
          size="lg"
        />
        <StatCard
          testId="today-time"
          label={t("analytics.today_time")}
          value={writingTime(writingMs, t("analytics.units.hour"), t("analytics.units.minute"))}
          size="lg"
        />
        <RhythmStateCard />
      </div>
      <div className="rounded-xl border border-ui-border bg-ui-surface-offset p-4">
        <div className="mb-2 text-sm font-semibold">{t("analytics.activity.today_trend")}</div>
        <BarChart bars={bars} labels={bars.map((b) => displayLabel("hour", b.label, t))} period="hourly" scrolling={false} />
      </div>
    </div>
  );
}

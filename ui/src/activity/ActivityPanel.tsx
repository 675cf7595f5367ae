import { useAtomValue } from "jotai";
import { Award, BarChart3, Home, Lightbulb, RefreshCw } from "lucide-react";
import { motion, useReducedMotion } from "motion/react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { currentProjectIdAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import type { Drill } from "./history/bars";
import { HistoryTab } from "./history/HistoryTab";
import { AwardsTab } from "./panel/AwardsTab";
import { HomeTab } from "./panel/HomeTab";
import { InsightsTab } from "./panel/InsightsTab";
import { lastTwelveMonths } from "./panel/panelRules";
import { useAwards, useHistory, useTodayChart, useTodayData } from "./panel/usePanelData";
import { useActivityProvider, useKeyProvider } from "./providers";

type Tab = "activity" | "history" | "insights" | "achievements";

const TABS: { id: Tab; label: string; Icon: typeof Home }[] = [
  { id: "activity", label: "analytics.tabs.activity", Icon: Home },
  { id: "history", label: "analytics.tabs.history", Icon: BarChart3 },
  { id: "insights", label: "analytics.tabs.insights", Icon: Lightbulb },
  { id: "achievements", label: "analytics.tabs.awards", Icon: Award },
];

// The writer's activity in this book: today, the history, streaks and saves.
// Every figure is fetched again when its tab is opened.
export function ActivityPanel() {
  const { t } = useTranslation();
  const reduced = useReducedMotion() === true;
  const projectId = useAtomValue(currentProjectIdAtom, { store: projectStore });
  const [tab, setTab] = useState<Tab>("activity");
  const [drill, setDrill] = useState<Drill>(() => ({ level: "month", year: new Date().getFullYear() }));
  const [month, setMonth] = useState(() => lastTwelveMonths(new Date())[0]);
  const today = useTodayData(useActivityProvider());
  const chart = useTodayChart(useKeyProvider());
  const history = useHistory();
  const awards = useAwards();

  useEffect(() => {
    if (tab === "activity") {
      today.load(projectId);
      chart.load(projectId);
      return () => (today.cancel(), chart.cancel());
    }
    if (tab === "history") {
      history.load(projectId, drill);
      return () => history.cancel();
    }
    awards.loadSummary(projectId);
    if (tab === "insights") awards.loadExports(projectId, month);
    // The loaders are fresh closures over stable fetchers: what decides a
    // reload is listed below, nothing else.
  }, [tab, projectId, drill, month]);

  return (
    <div data-testid="activity-panel" className="flex h-full min-w-0 flex-1 flex-col overflow-y-auto bg-ui-bg p-4">
      <div className="mb-4 flex items-center gap-2">
        {TABS.map(({ id, label, Icon }) => (
          <button
            key={id}
            data-testid={`activity-tab-${id}`}
            aria-pressed={tab === id}
            onClick={() => setTab(id)}
            className={`flex items-center gap-1 rounded-lg px-3 py-1.5 text-sm ${tab === id ? "bg-ui-active text-ui-accent" : "text-ui-muted hover:text-ui-text"}`}
          >
            <Icon size={14} />
            {t(label)}
          </button>
        ))}
        {(tab === "insights" || tab === "achievements") && (
          <button
            data-testid="activity-recalculate"
            disabled={awards.recalculating}
            onClick={() => void awards.recalculate(projectId)}
            className="ml-auto flex items-center gap-1 rounded-lg border border-ui-border px-3 py-1.5 text-xs disabled:opacity-50"
          >
            <RefreshCw size={12} className={awards.recalculating ? "animate-spin" : ""} />
            {t(awards.recalculating ? "analytics.recalculating" : "repair.reload")}
          </button>
        )}
      </div>
      <motion.div
        key={tab}
        initial={reduced ? false : { opacity: 0, y: 12 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.28, ease: [0.33, 1, 0.68, 1] }}
      >
        {tab === "activity" && <HomeTab stored={today.stored} bars={chart.bars} />}
        {tab === "history" && <HistoryTab drill={drill} bars={history.bars} onDrill={setDrill} />}
        {tab === "insights" && <InsightsTab summary={awards.summary} exports={awards.exports} month={month} onMonth={setMonth} />}
        {tab === "achievements" && <AwardsTab summary={awards.summary} />}
      </motion.div>
    </div>
  );
}

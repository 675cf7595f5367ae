import { AnimatePresence, motion, useReducedMotion } from "motion/react";
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { clockText } from "./panelRules";

const VALUE_SIZE = { lg: "text-3xl", md: "text-2xl", sm: "text-lg" } as const;

export function StatCard({
  label,
  value,
  sub,
  tip,
  accent = false,
  size = "md",
  testId,
}: {
  label: string;
  value: ReactNode;
  sub?: ReactNode;
  tip?: string | null;
  accent?: boolean;
  size?: keyof typeof VALUE_SIZE;
  testId?: string;
}) {
  const reduced = useReducedMotion() === true;
  return (
    <div data-testid={testId} className="flex flex-col gap-1 rounded-xl border border-ui-border bg-ui-surface-offset p-4">
      <span className="text-xs text-ui-muted">{label}</span>
      <span data-testid={testId && `${testId}-value`} className={`font-mono font-extrabold ${VALUE_SIZE[size]} ${accent ? "text-ui-accent" : "text-ui-text"}`}>
        {value}
      </span>
      {sub !== undefined && <span className="text-xs text-ui-muted">{sub}</span>}
      <AnimatePresence mode="wait">
        {tip && (
          <motion.p
            key={tip}
            data-testid="key-tip"
            initial={reduced ? false : { opacity: 0, y: 5 }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ duration: 0.35, ease: "easeOut" }}
            className="mt-1 rounded border border-ui-border border-t-2 border-t-ui-success p-2 text-xs text-ui-text"
          >
            {tip}
          </motion.p>
        )}
      </AnimatePresence>
    </div>
  );
}

export function SectionLabel({ text, colour = "var(--color-ui-accent)" }: { text: string; colour?: string }) {
  return (
    <div className="flex items-center gap-2 text-xs uppercase tracking-widest text-ui-muted">
      <span className="h-[14px] w-[3px]" style={{ background: colour }} />
      {text}
    </div>
  );
}

export function ClockCard() {
  const { t } = useTranslation();
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  const { hours, minutes, date } = clockText(now, t);
  return (
    <div data-testid="clock-card" className="flex flex-col gap-1 rounded-xl border border-ui-border bg-ui-surface-offset p-4">
      <span className="text-xs text-ui-muted">{t("analytics.current_time")}</span>
      <span className="font-mono text-3xl font-extrabold text-ui-text">
        {hours}
        <span className="transition-opacity duration-200" style={{ opacity: now.getSeconds() % 2 === 0 ? 1 : 0.15 }}>
          :
        </span>
        {minutes}
      </span>
      <span className="text-xs text-ui-muted">{date}</span>
    </div>
  );
}

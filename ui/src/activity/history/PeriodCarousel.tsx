import { useTranslation } from "react-i18next";
import { carousel, monthShort, type Drill } from "./bars";

const PITCH = 88;

function itemText(drill: Drill, value: number, t: (key: string) => string): string {
  switch (drill.level) {
    case "month":
      return `${value}${t("analytics.units.year")}`;
    case "day":
      return monthShort(value, t);
    case "hour":
      return `${value}${t("analytics.units.day")}`;
    default:
      return `${value}${t("analytics.period.hourly")}`;
  }
}

export function upLinkText(drill: Drill, t: (key: string) => string): string {
  switch (drill.level) {
    case "day":
      return `‹ ${drill.year}${t("analytics.units.year")}`;
    case "hour":
      return `‹ ${monthShort(drill.month ?? 1, t)}`;
    case "minute":
      return `‹ ${drill.day}${t("analytics.units.day")}`;
    default:
      return `‹ ${t("analytics.drill.yearly")}`;
  }
}

// A strip of the level's periods with the current one in the second slot.
export function PeriodCarousel({ drill, onChoose, onUp }: { drill: Drill; onChoose: (index: number) => void; onUp: () => void }) {
  const { t } = useTranslation();
  const strip = carousel(drill, new Date());
  if (strip === null) return null;
  return (
    <div className="flex flex-col items-end gap-1">
      <button data-testid="drill-up" className="text-xs text-ui-muted hover:text-ui-text" onClick={onUp}>
        {upLinkText(drill, t)}
      </button>
      <div data-testid="period-carousel" className="relative h-[36px] w-[256px] overflow-hidden">
        <div
          data-testid="carousel-strip"
          className="absolute left-0 top-0 flex gap-[8px] transition-transform duration-[380ms] ease-[cubic-bezier(0.33,1,0.68,1)] motion-reduce:transition-none"
          style={{ transform: `translateX(${-(strip.current - 1) * PITCH}px)` }}
        >
          {strip.items.map((value, i) => {
            const distance = Math.abs(i - strip.current);
            return (
              <button
                key={value}
                data-testid="carousel-item"
                data-current={distance === 0}
                onClick={() => onChoose(i)}
                className={`h-[36px] w-[80px] shrink-0 rounded-[8px] text-xs ${distance === 0 ? "font-bold text-ui-text" : ""}`}
                style={{ opacity: distance === 0 ? 1 : distance === 1 ? 0.5 : 0.2, background: distance === 0 ? "rgba(139,92,246,0.12)" : undefined }}
              >
                {itemText(drill, value, t)}
              </button>
            );
          })}
        </div>
        <div className="pointer-events-none absolute top-0 h-[36px] w-[80px] rounded-[8px] border-[1.5px] border-ui-accent/50" style={{ left: PITCH }} />
        <div className="pointer-events-none absolute inset-y-0 left-0 w-[48px] bg-gradient-to-r from-ui-surface-offset to-transparent" />
        <div className="pointer-events-none absolute inset-y-0 right-0 w-[48px] bg-gradient-to-l from-ui-surface-offset to-transparent" />
      </div>
    </div>
  );
}

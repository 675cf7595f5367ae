// The activity panel's small decisions, apart from its views.

type Translate = (key: string, values?: Record<string, unknown>) => string;

// Each range of counts has three tips, under a, b and c of its key.
const TIPS: [number, number, string][] = [
  [1, 49, "from_1"],
  [50, 199, "from_50"],
  [200, 499, "from_200"],
  [500, 999, "from_500"],
  [1000, 2999, "from_1000"],
  [3000, 7999, "from_3000"],
  [8000, 19999, "from_8000"],
  [20000, 99999, "from_20000"],
  [100000, 999999999, "from_100000"],
];
const TIP_VARIANTS = ["a", "b", "c"];

// The same tip all day, another one after midnight.
export function keyTip(count: number, today: Date, t: Translate): string | null {
  const range = TIPS.find(([min, max]) => count >= min && count <= max);
  if (range === undefined) return null;
  const seed = today.getFullYear() * 10000 + (today.getMonth() + 1) * 100 + today.getDate();
  return t(`analytics.key_tips.${range[2]}.${TIP_VARIANTS[seed % TIP_VARIANTS.length]}`);
}

// Partial minutes count as whole ones.
export function writingTime(ms: number, hourUnit: string, minuteUnit: string): string {
  const minutes = Math.ceil(ms / 60_000);
  const hours = Math.floor(minutes / 60);
  return hours > 0 ? `${hours}${hourUnit} ${minutes % 60}${minuteUnit}` : `${minutes}${minuteUnit}`;
}

export const lastUpdatedText = (ms: number, locale: string, t: Translate) =>
  ms > 0 ? new Date(ms).toLocaleString(locale) : t("analytics.not_computed");

const two = (n: number) => String(n).padStart(2, "0");

// The last twelve months, the current one first, as "YYYY-MM".
export function lastTwelveMonths(now: Date): string[] {
  return Array.from({ length: 12 }, (_, i) => {
    const d = new Date(now.getFullYear(), now.getMonth() - i, 1);
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}`;
  });
}

export const monthForm = (month: string, t: Translate) => t("analytics.month_form", { year: month.slice(0, 4), month: month.slice(5, 7) });

// The local month of "YYYY-MM" from its first millisecond to its last.
export function monthRange(month: string): [number, number] {
  const year = Number(month.slice(0, 4));
  const m = Number(month.slice(5, 7));
  return [new Date(year, m - 1, 1).getTime(), new Date(year, m, 1).getTime() - 1];
}

// In the order of Date.getDay.
const WEEKDAYS = ["sun", "mon", "tue", "wed", "thu", "fri", "sat"];

export function clockText(now: Date, t: Translate): { hours: string; minutes: string; date: string } {
  return {
    hours: two(now.getHours()),
    minutes: two(now.getMinutes()),
    date: `${now.getFullYear()}/${two(now.getMonth() + 1)}/${two(now.getDate())} (${t(`analytics.weekdays.${WEEKDAYS[now.getDay()]}`)})`,
  };
}

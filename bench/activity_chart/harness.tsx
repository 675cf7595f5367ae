// The history chart over a year of days, rendered alone in the browser for
// the chart benchmark (bench/activity_chart.mjs).
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import "../../ui/src/app/texts";
import { i18n } from "../../ui/src/base/i18n";
import "../../ui/src/styles/theme.css";
import { BarChart } from "../../ui/src/activity/history/BarChart";
import { barsOf, displayLabel, fill, template } from "../../ui/src/activity/history/bars";
import type { DailyRow } from "../../ui/src/activity/panel/statsApi";

declare global {
  interface Window {
    drawYear(year: number): Promise<number>;
    drawPlain(n: number): Promise<number>;
  }
}

const paint = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
const host = document.getElementById("root")!;
const root = createRoot(host);

function yearRows(year: number): DailyRow[] {
  const rows: DailyRow[] = [];
  for (let d = new Date(year, 0, 1); d.getFullYear() === year; d.setDate(d.getDate() + 1)) {
    const i = rows.length;
    const date = `${year}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    rows.push({ date, key_count: (i * 37) % 4000, work_minutes: i % 90, flow_seconds: i * 3, stress_seconds: i, thinking_seconds: i * 2, normal_seconds: 0 });
  }
  return rows;
}

// Rows to painted chart: the bars are built, filled and drawn, and the time
// runs until the browser has painted twice.
window.drawYear = async (year) => {
  root.render(null);
  await paint();
  const rows = yearRows(year);
  const start = performance.now();
  const bars: ReturnType<typeof barsOf> = [];
  for (let m = 1; m <= 12; m++) {
    const month = rows.filter((r) => Number(r.date.slice(5, 7)) === m);
    bars.push(...fill(template({ level: "day", year, month: m }, new Date(year, 11, 31)), barsOf("day", month, [])));
  }
  flushSync(() =>
    root.render(
      <div style={{ width: 1000 }}>
        <BarChart bars={bars} labels={bars.map((b) => displayLabel("day", b.label, (key) => i18n.t(key)))} period="daily" scrolling onBarClick={() => undefined} />
      </div>,
    ),
  );
  await paint();
  return performance.now() - start;
};

// The yardstick: the same number of plain rectangles written as markup.
window.drawPlain = async (n) => {
  root.render(null);
  await paint();
  const start = performance.now();
  const rects = Array.from({ length: n }, (_, i) => `<rect x="${12 + i * 32}" y="${204 - (i % 188)}" width="20" height="${i % 188}" fill="#888"/>`).join("");
  const div = document.createElement("div");
  div.innerHTML = `<svg width="${n * 32}" height="244">${rects}</svg>`;
  document.body.append(div);
  await paint();
  const took = performance.now() - start;
  div.remove();
  return took;
};

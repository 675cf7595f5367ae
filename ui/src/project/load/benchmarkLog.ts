import type { TFunction } from "i18next";

// The start-up benchmark as one log entry: four spans in milliseconds,
// measured from the program's start, its set-up and the page's boot.
export function benchmarkText(t: TFunction, [programStart, setupDone]: [number, number], bootTime: number, now: number): string {
  const lines: Array<[string, string, number]> = [
    ["app.benchmark.program_init", "Program Initialization", setupDone - programStart],
    ["app.benchmark.view_init", "View Initialization", bootTime - programStart],
    ["app.benchmark.project_load", "Project Load", now - bootTime],
    ["app.benchmark.total_startup", "Startup Time", now - programStart],
  ];
  return [
    `${t("app.benchmark.title", { defaultValue: "Startup Benchmark" })}:`,
    ...lines.map(([key, fallback, value]) => `- ${t(key, { defaultValue: fallback })}: ${value}ms`),
  ].join("\n");
}

import { Log } from "./logger";

// The start-up profiler's switches, fixed at build time. The web metrics
// library stays off: its chunk is not worth loading at every start.
export const PROFILER = { enabled: true, useWebMetrics: false, earlyMarkers: true, logToCore: true, console: true };

export function formatMetric(name: string, value: unknown): string {
  const shown =
    typeof value === "number" ? `${value.toFixed(2)}ms` : typeof value === "object" && value !== null ? JSON.stringify(value) : String(value);
  return `[Metric] ${name}: ${shown}`;
}

export function reportMetric(name: string, value: unknown): void {
  if (PROFILER.enabled && PROFILER.logToCore) Log.tmp("Profiler", formatMetric(name, value));
}

export async function startProfiler(): Promise<void> {
  if (!PROFILER.enabled) return;
  Log.tmp("Profiler", "Initializing Performance Profiler System...");
  if (!PROFILER.useWebMetrics) return;
  try {
    const { initPerfume } = await import("perfume.js");
    initPerfume({ analyticsTracker: ({ metricName, data }) => reportMetric(metricName, data) });
    Log.tmp("Profiler", "Perfume.js initialized.");
  } catch (error) {
    console.error("Failed to initialize Perfume.js:", error);
  }
}

// How the live rhythm status is drawn.

export function stateColour(l1: string | undefined): string {
  switch (l1) {
    case "Writing":
      return "var(--color-ui-accent)";
    case "Thinking":
      return "var(--color-ui-chart-thinking)";
    case "Unfocused":
      return "var(--color-ui-warning)";
    default:
      return "var(--color-ui-muted)";
  }
}

export const stateLabelKey = (l1: string | undefined) => `analytics.activity.l1_status.${l1 ?? "Searching"}`;

// The gauge never runs past full, and a zero limit counts as one.
export const gaugePercent = (r: number, w: number) => Math.min(100, (r / Math.max(1, w)) * 100);

export function ambientColour(d1: string): string {
  switch (d1) {
    case "Flow":
      return "rgba(34, 197, 94, 0.05)";
    case "Stress":
      return "rgba(239, 68, 68, 0.05)";
    case "Thinking":
      return "rgba(59, 130, 246, 0.05)";
    default:
      return "transparent";
  }
}

export const ambientShown = (style: string, subscribes: readonly string[]) =>
  style !== "liquid-glass" && (subscribes.includes("wrL2Status") || subscribes.includes("wrWritingScore"));

import type { RepairReport } from "../load/loadRoad";

export type RepairPhase = "idle" | "repairing" | "success" | "remaining" | "error";

// A repair that leaves problems is not a success: the dialog says what is
// left instead of offering the reload.
export function repairOutcome(answer: RepairReport): RepairPhase {
  return answer.issues_found > 0 || answer.results.some((r) => r.status === "ISSUE" || r.status === "ERROR") ? "remaining" : "success";
}

// The last component of a path, either separator.
export function fileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

export type StatusTone = "ok" | "fixed" | "issue" | "error";

export function statusTone(status: string): StatusTone {
  if (status === "OK") return "ok";
  if (status === "FIXED") return "fixed";
  if (status === "ISSUE") return "issue";
  return "error";
}

import type { CoreErrorRule } from "../../base/kit/coreError";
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

// The badge of a result in the writer's language.
export const statusLabelKey = (status: string) => `repair.status.${statusTone(status)}`;

// What the core wrote about a file, told by a sentence of the dictionaries
// above the core's own words: the sentence for the words the core's note
// opens with, or for an unreadable file; none for a note the page does not
// know.
const REPAIR_DETAILS: readonly CoreErrorRule[] = [{ match: /^The damaged project file was kept beside it/, key: "repair.detail.replaced" }];

export function resultDetail(result: { status: string; details: string }): { key: string | null; detail: string } {
  if (result.details === "") return { key: null, detail: "" };
  const known = REPAIR_DETAILS.find((rule) => rule.match.test(result.details))?.key;
  return { key: known ?? (statusTone(result.status) === "error" ? "repair.detail.unreadable" : null), detail: result.details };
}

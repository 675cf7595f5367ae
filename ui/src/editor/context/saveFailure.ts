import { i18n } from "../../base/i18n";
import { toast } from "../../base/kit/toast";

export type SaveFailureReason = "disk_full" | "no_permission" | "read_only" | "project_closed" | "program_gone" | "other";

// The core answers a failed write with the system's own text; the writer is
// told the cause in their language.
const causes: Array<[RegExp, SaveFailureReason]> = [
  [/no space left|ENOSPC|quota exceeded|EDQUOT/i, "disk_full"],
  [/read-only file system|EROFS/i, "read_only"],
  [/permission denied|EACCES|EPERM|operation not permitted/i, "no_permission"],
  [/no longer open|no project is open/i, "project_closed"],
  [/failed to fetch|networkerror|load failed|network request failed/i, "program_gone"],
];

export function saveFailureReason(error: unknown): SaveFailureReason {
  const text = error instanceof Error ? error.message : String(error);
  return causes.find(([pattern]) => pattern.test(text))?.[1] ?? "other";
}

export function saveFailureText(error: unknown): string {
  const reason = saveFailureReason(error);
  const detail = error instanceof Error ? error.message : String(error);
  return reason === "other" ? i18n.t("saving.reason.other", { detail }) : i18n.t(`saving.reason.${reason}`);
}

// A notice for the first failure of a run; the status bar keeps saying it
// until a save succeeds, and that success is told too.
export const saveNotices = {
  failed(error: unknown, first: boolean) {
    if (!first) return;
    toast.error(`${i18n.t("saving.failed")}: ${saveFailureText(error)}\n${i18n.t("saving.kept")}`, { durationMs: 10_000 });
  },
  recovered() {
    toast.success(i18n.t("saving.recovered"));
  },
};

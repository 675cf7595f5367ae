import { AlertTriangle, CheckCircle2, Loader2, Wrench, XCircle } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isInShell } from "../../shell";
import { Log } from "../../base/logging/logger";
import type { RepairReport } from "../load/loadRoad";
import { RoadModal } from "./RoadModal";
import { fileName, repairOutcome, resultDetail, statusLabelKey, statusTone, type RepairPhase, type StatusTone } from "./repairOutcome";

const toneText: Record<StatusTone, string> = {
  ok: "text-ui-success",
  fixed: "text-ui-info",
  issue: "text-ui-warning",
  error: "text-ui-danger",
};
const icons = { ok: CheckCircle2, fixed: CheckCircle2, issue: AlertTriangle, error: XCircle };

// The check's report and the repair of what it found: of a project folder
// before it opens, or of one text node before the editor shows it.
export function RepairDialog({
  mode = "project",
  folder,
  nodeId,
  report,
  onSuccess,
  onCancel,
}: {
  mode?: "project" | "node";
  folder: string;
  nodeId?: string;
  report: RepairReport;
  onSuccess: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const [phase, setPhase] = useState<RepairPhase>("idle");
  const [shown, setShown] = useState(report);
  const [error, setError] = useState("");

  const run = async () => {
    if (!isInShell()) return;
    setPhase("repairing");
    try {
      const answer =
        mode === "project"
          ? await invoke<RepairReport>("repair_project_data", { path: folder, dryRun: false })
          : await invoke<RepairReport>("check_node_data", { nodeId, dryRun: false });
      setShown(answer);
      setPhase(repairOutcome(answer));
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setPhase("error");
    }
  };

  const exit = () => {
    if (!isInShell()) return Log.warn("AppInfo", "Exiting is available only in the desktop shell.");
    invoke("cmd_force_exit").catch((failure) => Log.error("AppSystemStatus", `cmd_force_exit failed: ${String(failure)}`));
  };

  const box = (tone: string, children: React.ReactNode, testId: string) => (
    <div className={`rounded-lg border p-3 text-sm ${tone}`} data-testid={testId}>
      {children}
    </div>
  );

  return (
    <RoadModal
      testId="repair-dialog"
      busy={phase === "repairing"}
      onCancel={onCancel}
      header={
        <div className="flex items-center gap-3">
          <div className="w-10 h-10 rounded-lg bg-ui-warning-bg text-ui-warning flex items-center justify-center">
            <Wrench size={20} />
          </div>
          <div className="min-w-0">
            <h2 className="text-base font-semibold" data-testid="repair-title">
              {phase === "success" ? t("repair.success_title") : t("repair.title")}
            </h2>
            <p className="text-xs text-ui-muted truncate">{folder}</p>
          </div>
        </div>
      }
      footer={
        <>
          <div className="text-xs text-ui-muted flex gap-3" data-testid="repair-stats">
            <span>{t("repair.stats", { total: shown.total_files })}</span>
            {shown.fixed_files > 0 && <span>{t("repair.fixed_stats", { count: shown.fixed_files })}</span>}
          </div>
          <div className="ml-auto flex gap-2">
            {phase === "idle" && (
              <>
                <button className="ui-button-secondary" data-testid="repair-cancel" onClick={onCancel}>
                  {t("common.cancel")}
                </button>
                <button className="ui-button-primary" data-testid="repair-run" onClick={run}>
                  <Wrench size={16} /> {t("repair.action")}
                </button>
              </>
            )}
            {phase === "repairing" && (
              <button className="ui-button-primary" disabled>
                <Loader2 size={16} className="animate-spin" /> {t("repair.working")}
              </button>
            )}
            {phase === "success" && (
              <button className="ui-button-primary" data-testid="repair-reload" onClick={onSuccess}>
                {t(mode === "node" ? "repair.reload_node" : "repair.reload")}
              </button>
            )}
            {(phase === "error" || phase === "remaining") && (
              <>
                <button className="ui-button-secondary" data-testid="repair-close" onClick={onCancel}>
                  {t("common.close")}
                </button>
                <button className="ui-button-danger !text-sm !px-3 !py-1.5" data-testid="repair-exit" onClick={exit}>
                  {t("common.exit_app")}
                </button>
              </>
            )}
          </div>
        </>
      }
    >
      {phase === "idle" &&
        box(
          "border-ui-warning-border bg-ui-warning-bg text-ui-text",
          <>
            <p className="font-bold">{t("repair.issues_detected", { count: shown.issues_found })}</p>
            <p className="mt-1">{t("repair.description")}</p>
          </>,
          "repair-idle",
        )}
      {phase === "success" &&
        box(
          "border-ui-success-border bg-ui-success-bg text-ui-text",
          <>
            <p className="font-bold">{t("repair.all_fixed")}</p>
            <p className="mt-1">{t(mode === "node" ? "repair.reload_node_prompt" : "repair.reload_prompt")}</p>
          </>,
          "repair-success",
        )}
      {phase === "remaining" &&
        box(
          "border-ui-warning-border bg-ui-warning-bg text-ui-text",
          <p className="font-bold">{t("repair.remaining", { count: Math.max(shown.issues_found, 1) })}</p>,
          "repair-remaining",
        )}
      {phase === "error" &&
        box(
          "border-ui-danger-border bg-ui-danger-bg text-ui-danger",
          <>
            <p className="font-bold">{t("repair.failed")}</p>
            <p className="font-mono break-all mt-1">{error}</p>
          </>,
          "repair-error",
        )}
      <h3 className="text-sm font-semibold mt-4 mb-2">{t("repair.details")}</h3>
      <ul className="max-h-[240px] overflow-y-auto flex flex-col gap-1.5" data-testid="repair-results">
        {shown.results.map((result, i) => {
          const tone = statusTone(result.status);
          const Icon = ["OK", "FIXED", "ISSUE", "ERROR"].includes(result.status) ? icons[tone] : null;
          const detail = resultDetail(result);
          return (
            <li key={i} className="flex items-start gap-2 rounded-md border border-ui-border p-2">
              {Icon ? <Icon size={16} className={`${toneText[tone]} shrink-0 mt-0.5`} /> : <span className="w-4 shrink-0" />}
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm">{fileName(result.file)}</p>
                {detail.key !== null && <p className="text-xs text-ui-muted">{t(detail.key)}</p>}
                {detail.detail !== "" && <p className="text-xs text-ui-muted italic line-clamp-2 break-all">{detail.detail}</p>}
              </div>
              <span className={`shrink-0 rounded border border-current px-1.5 py-0.5 text-[11px] font-semibold ${toneText[tone]}`}>
                {t(statusLabelKey(result.status))}
              </span>
            </li>
          );
        })}
      </ul>
    </RoadModal>
  );
}

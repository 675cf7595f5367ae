import { ArrowUpCircle, Check, Loader2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isInShell } from "../../shell";
import type { MigrationPlan } from "../load/loadRoad";
import { RoadModal } from "./RoadModal";

type Phase = "idle" | "migrating" | "error";

// Shown when the load road found a project in an older format that the user
// must agree to upgrade; it exists only while open, so every opening starts
// fresh.
export function MigrationDialog({
  folder,
  plan,
  onSuccess,
  onCancel,
}: {
  folder: string;
  plan: MigrationPlan;
  onSuccess: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const [phase, setPhase] = useState<Phase>("idle");
  const [error, setError] = useState("");

  const migrate = async () => {
    if (!isInShell()) return;
    setPhase("migrating");
    try {
      await invoke("cmd_migrate_project", { path: folder });
      onSuccess();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setPhase("error");
    }
  };

  return (
    <RoadModal
      testId="migration-dialog"
      busy={phase === "migrating"}
      onCancel={onCancel}
      header={
        <div className="flex items-center gap-3">
          <div className="w-10 h-10 rounded-lg bg-ui-info-bg text-ui-info flex items-center justify-center">
            <ArrowUpCircle size={22} />
          </div>
          <div>
            <h2 className="text-base font-semibold">{t("migration.title")}</h2>
            <p className="text-xs text-ui-muted" data-testid="migration-versions">
              {plan.from_version} → {plan.to_version}
            </p>
          </div>
        </div>
      }
      footer={
        <div className="ml-auto flex gap-2">
          {phase === "migrating" ? (
            <button className="ui-button-primary" disabled>
              <Loader2 size={16} className="animate-spin" /> {t("migration.working")}
            </button>
          ) : (
            <>
              <button className="ui-button-secondary" data-testid="migration-cancel" onClick={onCancel}>
                {t(phase === "error" ? "common.close" : "common.cancel")}
              </button>
              {phase === "idle" && (
                <button className="ui-button-primary" data-testid="migration-confirm" onClick={migrate}>
                  <ArrowUpCircle size={16} /> {t("migration.action")}
                </button>
              )}
            </>
          )}
        </div>
      }
    >
      {phase === "error" ? (
        <div className="rounded-lg border border-ui-danger-border bg-ui-danger-bg p-3 text-sm text-ui-danger" data-testid="migration-error">
          <p className="font-bold">{t("migration.failed")}</p>
          <p className="font-mono break-all my-2">{error}</p>
          <p>{t("migration.failed_hint")}</p>
        </div>
      ) : (
        <>
          <div className="rounded-lg border border-ui-warning-border bg-ui-warning-bg p-3 text-sm text-ui-text">
            <p className="font-bold">{t("migration.old_format")}</p>
            <p className="mt-1">{t("migration.explanation", { version: plan.to_version })}</p>
          </div>
          <h3 className="text-sm font-semibold mt-4 mb-2">{t("migration.changes")}</h3>
          <ul className="max-h-[240px] overflow-y-auto flex flex-col gap-2" data-testid="migration-changes">
            {plan.changes.map((change, i) => (
              <li key={i} className="flex items-start gap-2 rounded-md border border-ui-border p-2">
                <Check size={16} className="text-ui-success shrink-0 mt-0.5" />
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium">{change.display_name}</p>
                  <p className="text-xs text-ui-muted italic line-clamp-2">{change.description}</p>
                </div>
                {change.requires_confirmation && (
                  <span className="shrink-0 rounded bg-ui-warning-bg border border-ui-warning-border px-1.5 py-0.5 text-[11px] text-ui-text">
                    {t("migration.needs_confirmation")}
                  </span>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
    </RoadModal>
  );
}

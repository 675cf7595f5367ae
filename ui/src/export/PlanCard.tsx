import { AlertTriangle, Cloud, FolderOpen, HardDrive, Loader2, Pencil, Play, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { encodingChosen, encodingOnCard, type Plan } from "./plans";

const targetIcon = { project: HardDrive, local: FolderOpen, server: Cloud } as const;

// One plan: what it writes, where, when, and its run button.
export function PlanCard(props: {
  plan: Plan;
  running: boolean;
  folderApproved?: boolean;
  onEdit: () => void;
  onDelete: () => void;
  onRun: () => void;
  onApprove: () => void;
}) {
  const { t } = useTranslation();
  const { plan, running } = props;
  const o = plan.options ?? {};
  const trigger = plan.trigger ?? "manual";
  const TargetIcon = targetIcon[plan.target as keyof typeof targetIcon] ?? HardDrive;
  const interval = plan.autoExportIntervalMin ?? 0;
  return (
    <div data-testid="plan-card" data-plan-id={plan.id} className="ui-panel flex flex-col gap-3 rounded-lg border border-ui-border bg-ui-surface p-4">
      <div className="flex items-center gap-2">
        <h3 className="min-w-0 flex-1 truncate font-bold" title={plan.name}>
          {plan.name}
        </h3>
        <button type="button" data-testid="plan-edit" title={t("convert.edit_plan")} aria-label={t("convert.edit_plan")} disabled={running} onClick={props.onEdit} className="rounded p-1 hover:bg-ui-active disabled:opacity-50">
          <Pencil size={16} />
        </button>
        <button type="button" data-testid="plan-delete" title={t("common.delete")} aria-label={t("common.delete")} disabled={running} onClick={props.onDelete} className="rounded p-1 text-ui-danger hover:bg-ui-danger-bg disabled:opacity-50">
          <Trash2 size={16} />
        </button>
      </div>
      <div className="flex flex-wrap gap-2 text-xs">
        <span className="rounded-full border border-ui-border px-2 py-0.5">{t(`convert.format_${plan.format}`, plan.format)}</span>
        <span className="flex items-center gap-1 rounded-full border border-ui-border px-2 py-0.5">
          <TargetIcon size={12} />
          {t(`convert.target_${plan.target}`, plan.target)}
        </span>
      </div>
      {plan.target === "local" && o.localPath && props.folderApproved === false && (
        <div data-testid="plan-folder-unapproved" className="flex items-start gap-2 rounded border border-ui-warning-border bg-ui-warning-bg p-2 text-xs">
          <AlertTriangle size={14} className="mt-0.5 shrink-0" />
          <div className="min-w-0 flex-1">
            <div className="font-bold">{t("convert.folder_not_approved")}</div>
            <div className="truncate" title={o.localPath}>
              {o.localPath}
            </div>
            <div>{t("convert.folder_not_approved_desc")}</div>
          </div>
          <button type="button" data-testid="plan-approve" disabled={running} onClick={props.onApprove} className="ui-button-primary shrink-0 rounded px-2 py-1">
            {t("convert.approve_folder")}
          </button>
        </div>
      )}
      <div data-testid="plan-details" className="rounded border border-ui-border bg-ui-surface-offset p-2 text-xs leading-relaxed">
        {plan.format === "txt" && (
          <div>
            {t("convert.ruby_style")}: {t(`convert.ruby_style_${o.rubyStyle ?? "aozora"}`)}
          </div>
        )}
        {plan.format === "aozora" && (
          <div>
            {t("convert.ruby_style")}: {t("convert.ruby_style_aozora")}
          </div>
        )}
        <div data-testid="plan-encoding-line">
          {t("convert.encoding")}: {encodingChosen(plan.format) ? encodingOnCard(o.encoding) : t("convert.encoding_rtf")}
        </div>
        {plan.format === "txt" && (
          <div>
            {t("convert.line_ending")}: {o.lineEnding ?? ""}
          </div>
        )}
        {plan.format === "aozora" && (
          <div>
            {t("convert.aozora_notes")}: {o.aozoraNotes === false ? t("convert.off") : t("convert.on")}
          </div>
        )}
        <hr className="my-1 border-ui-divider" />
        <div className="flex items-center gap-2">
          <span>
            {t("convert.trigger")}: {t(`convert.trigger_${trigger}`, trigger)}
          </span>
          {trigger !== "manual" && interval > 0 && (
            <span className="rounded-full bg-ui-accent px-2 py-0.5 text-[10px] text-ui-on-accent">{t("convert.trigger_interval_min_label", { minutes: interval })}</span>
          )}
        </div>
      </div>
      <button type="button" data-testid="plan-run" disabled={running} onClick={props.onRun} className="ui-button-primary flex w-full items-center justify-center gap-2 rounded px-3 py-2">
        {running ? <Loader2 size={16} className="animate-spin" /> : <Play size={16} />}
        {running ? t("convert.converting") : t("convert.run_convert")}
      </button>
    </div>
  );
}

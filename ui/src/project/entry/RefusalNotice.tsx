import { useAtom } from "jotai";
import { AlertTriangle, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { loadRefusalAtom } from "../load/refusal";

// Why the last project the writer asked for stayed closed, and what to do.
export function RefusalNotice() {
  const { t } = useTranslation();
  const [refusal, setRefusal] = useAtom(loadRefusalAtom);
  if (refusal === null) return null;
  return (
    <div
      data-testid="load-refusal"
      data-kind={refusal.kind}
      role="alert"
      className="flex items-start gap-3 max-w-[34rem] mx-4 rounded-lg border border-ui-danger-border bg-ui-danger-bg px-4 py-3 text-sm text-ui-text"
    >
      <AlertTriangle size={18} className="text-ui-danger shrink-0 mt-0.5" />
      <div className="flex-1 flex flex-col gap-1">
        <p className="font-semibold text-ui-danger">{t("project.refusal.title")}</p>
        <p data-testid="load-refusal-text">{t(`project.refusal.${refusal.kind}`, { version: refusal.version ?? "" })}</p>
        {refusal.detail !== undefined && (
          <p className="text-xs text-ui-muted break-all">{t("project.refusal.detail", { detail: refusal.detail })}</p>
        )}
      </div>
      <button
        data-testid="load-refusal-dismiss"
        aria-label={t("project.refusal.dismiss")}
        title={t("project.refusal.dismiss")}
        className="text-ui-muted hover:text-ui-text"
        onClick={() => setRefusal(null)}
      >
        <X size={16} />
      </button>
    </div>
  );
}

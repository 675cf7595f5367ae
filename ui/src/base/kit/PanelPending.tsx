import { useTranslation } from "react-i18next";

// Holds the place of a panel whose screen this build does not have yet.
export function PanelPending({ label }: { label: string }) {
  const { t } = useTranslation();
  return (
    <div className="flex-1 min-w-[400px] flex flex-col items-center justify-center gap-2 bg-ui-bg text-ui-muted" data-testid="panel-pending">
      <h2 className="text-base text-ui-text">{t(label)}</h2>
      <p className="text-xs">{t("main.panel_not_ready")}</p>
    </div>
  );
}

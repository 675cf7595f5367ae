import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

export const OVERLAY_DELAY_MS = 500;

// Shown only for loads that take a while, so a fast load never flickers.
export function LoadingOverlay({ active }: { active: boolean }) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!active) return setShown(false);
    const timer = setTimeout(() => setShown(true), OVERLAY_DELAY_MS);
    return () => clearTimeout(timer);
  }, [active]);
  if (!active || !shown) return null;
  return (
    <div data-testid="editor-loading" className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-3 bg-zed-bg/80">
      <div className="h-8 w-8 animate-spin rounded-full border-2 border-ui-border border-t-ui-accent" aria-hidden="true" />
      <p className="text-ui-muted">{t("editor.loading")}</p>
    </div>
  );
}

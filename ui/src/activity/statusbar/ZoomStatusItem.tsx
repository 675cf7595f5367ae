import { memo } from "react";
import { useTranslation } from "react-i18next";
import { useAppSettings } from "../../base/settings/useAppSettings";
import { zoomLabel } from "./rules";

export const ZoomStatusItem = memo(function ZoomStatusItem() {
  const { t } = useTranslation();
  const { zoom, setZoom } = useAppSettings();
  return (
    <button data-testid="status-zoom" title={t("statusbar.items.zoom")} onClick={() => void setZoom(1)}>
      {zoomLabel(zoom)}
    </button>
  );
});

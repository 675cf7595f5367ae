import { memo } from "react";
import { useTranslation } from "react-i18next";
import { useProviderSelector, useWritingEngineProvider } from "../providers";
import { activityLabelKey } from "./rules";

export const ActivityStatusItem = memo(function ActivityStatusItem() {
  const { t } = useTranslation();
  const engine = useWritingEngineProvider();
  const d1 = useProviderSelector(engine, (p) => p.status.d1_status ?? "Normal");
  const calibrated = useProviderSelector(engine, (p) => p.status.is_calibrated === true);
  return <span data-testid="status-activity">{t(activityLabelKey(d1, calibrated))}</span>;
});

import { memo } from "react";
import { useTranslation } from "react-i18next";
import { EXPORT_STATES } from "./rules";

export interface ExportStateProps {
  activeNodeId: string | null;
  exportState: string;
  changeExportState?: (nodeId: string, state: string) => void;
  isReadOnly: boolean;
}

export const ExportStateStatusItem = memo(function ExportStateStatusItem({
  activeNodeId,
  exportState,
  changeExportState,
  isReadOnly,
}: ExportStateProps) {
  const { t } = useTranslation();
  if (activeNodeId === null) return null;
  return (
    <select
      data-testid="status-export-state"
      className="ui-select !py-0 !text-[10px] uppercase"
      value={exportState}
      disabled={isReadOnly || changeExportState === undefined}
      onChange={(event) => changeExportState?.(activeNodeId, event.target.value)}
    >
      {EXPORT_STATES.map((state) => (
        <option key={state} value={state}>
          {t(`export.state_${state}`)}
        </option>
      ))}
    </select>
  );
});

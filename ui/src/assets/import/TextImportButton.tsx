import { FileInput } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { BindRecord } from "../../shell/gateway";
import { AozoraImportDialog } from "./AozoraImportDialog";
import { useTextImport } from "./useTextImport";

// The Import button: a text or Aozora Bunko book into the open project.
export function TextImportButton({ onImported, className = "" }: { onImported?: (bind: BindRecord) => void; className?: string }) {
  const { t } = useTranslation();
  const { start, dialogProps } = useTextImport(onImported);
  return (
    <>
      <button type="button" data-testid="text-import" onClick={() => void start()} className={`flex items-center gap-1 rounded px-2 py-1 text-xs text-ui-text hover:bg-ui-active ${className}`}>
        <FileInput size={14} aria-hidden="true" />
        {t("sidebar.import_text")}
      </button>
      <AozoraImportDialog {...dialogProps} />
    </>
  );
}

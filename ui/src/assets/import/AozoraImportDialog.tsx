import { BookOpen, Info, TriangleAlert } from "lucide-react";
import { Trans, useTranslation } from "react-i18next";
import { ModalFrame } from "../../base/kit/ModalFrame";
import { foundText, importedFileName, type TextAnalysis } from "./importRules";

// What the core found in an Aozora Bunko book, asked before it is imported.
export function AozoraImportDialog(props: { analysis: TextAnalysis | null; filePath: string; onConfirm: () => void; onCancel: () => void }) {
  const { t } = useTranslation();
  const analysis = props.analysis;
  const found = (value: string | null) => foundText(value) ?? t("sidebar.aozora_import.not_found");
  return (
    <ModalFrame
      isOpen={analysis !== null}
      title={
        <span className="flex items-center gap-2">
          <BookOpen size={18} aria-hidden="true" />
          {t("sidebar.aozora_import.title")}
        </span>
      }
      onCancel={props.onCancel}
      onConfirm={props.onConfirm}
      confirmText={t("sidebar.aozora_import.confirm_button")}
      maxWidth="md"
    >
      {analysis !== null && (
        <div data-testid="aozora-import-dialog" className="flex flex-col gap-3 text-sm">
          <p>
            <Trans
              i18nKey="sidebar.aozora_import.description"
              values={{ fileName: importedFileName(props.filePath) }}
              components={{ 0: <strong data-testid="aozora-import-file" className="text-ui-accent" /> }}
            />
          </p>
          <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 rounded border border-ui-border bg-ui-surface-offset p-3">
            <dt className="text-ui-muted">{t("sidebar.aozora_import.detection")}</dt>
            <dd>{analysis.format}</dd>
            <dt className="text-ui-muted">{t("sidebar.aozora_import.book_title")}</dt>
            <dd data-testid="aozora-import-title">{found(analysis.title)}</dd>
            <dt className="text-ui-muted">{t("sidebar.aozora_import.author")}</dt>
            <dd data-testid="aozora-import-author">{found(analysis.author)}</dd>
          </dl>
          <p data-testid="aozora-import-sections" className="flex items-start gap-2 rounded border border-ui-border bg-ui-info-bg p-2 text-ui-text">
            <Info size={16} aria-hidden="true" className="mt-0.5 shrink-0 text-ui-info" />
            <span>
              {analysis.section_count > 1 ? (
                <Trans i18nKey="sidebar.aozora_import.sections_info" values={{ count: analysis.section_count }} components={{ 0: <strong /> }} />
              ) : (
                t("sidebar.aozora_import.single_node_info")
              )}
            </span>
          </p>
          <p className="flex items-start gap-2 rounded border border-ui-warning-border bg-ui-warning-bg p-2 text-ui-text">
            <TriangleAlert size={16} aria-hidden="true" className="mt-0.5 shrink-0 text-ui-warning" />
            <span>{t("sidebar.aozora_import.warning")}</span>
          </p>
        </div>
      )}
    </ModalFrame>
  );
}

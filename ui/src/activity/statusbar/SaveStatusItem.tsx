import { useAtomValue } from "jotai";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { editorSaveErrorAtom, editorSaveStatusAtom, editorStore, type SaveStatus } from "../../editor/context/editorStore";
import { saveFailureText } from "../../editor/context/saveFailure";

const looks: Record<SaveStatus, { label: string; dot: string }> = {
  saved: { label: "editor.save_status.saved", dot: "bg-ui-info shadow-[0_0_6px_var(--color-ui-info)]" },
  dirty: { label: "editor.save_status.unsaved", dot: "bg-ui-warning shadow-[0_0_6px_var(--color-ui-warning)]" },
  saving: { label: "editor.save_status.saving", dot: "bg-ui-success shadow-[0_0_6px_var(--color-ui-success)]" },
  failed: { label: "editor.save_status.failed", dot: "bg-ui-danger shadow-[0_0_6px_var(--color-ui-danger)]" },
};

export const SaveStatusItem = memo(function SaveStatusItem() {
  const { t } = useTranslation();
  const status = useAtomValue(editorSaveStatusAtom, { store: editorStore });
  const error = useAtomValue(editorSaveErrorAtom, { store: editorStore });
  const look = looks[status];
  const word = t(look.label);
  const reason = status === "failed" && error !== null ? saveFailureText(new Error(error)) : null;
  // In a narrow bar the dot alone stands for the state, but a save that
  // failed always says so in words.
  return (
    <span
      data-testid="status-save"
      data-state={status}
      title={reason ?? word}
      className={`flex items-center gap-1.5 ${status === "failed" ? "text-ui-danger" : ""}`}
    >
      <span className={`h-1.5 w-1.5 rounded-full ${look.dot}`} />
      <span className={status === "failed" ? "inline" : "hidden @[44rem]:inline"}>{word}</span>
    </span>
  );
});

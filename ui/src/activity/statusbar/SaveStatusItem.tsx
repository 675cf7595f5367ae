import { memo } from "react";
import { useTranslation } from "react-i18next";
import { atomChanges, paintAttribute, paintText, usePainted } from "../../base/state/usePainted";
import { editorSaveErrorAtom, editorSaveStatusAtom, editorStore, type SaveStatus } from "../../editor/context/editorStore";
import { saveFailureText } from "../../editor/context/saveFailure";

const looks: Record<SaveStatus, { label: string; dot: string }> = {
  saved: { label: "editor.save_status.saved", dot: "bg-ui-info shadow-[0_0_6px_var(--color-ui-info)]" },
  dirty: { label: "editor.save_status.unsaved", dot: "bg-ui-warning shadow-[0_0_6px_var(--color-ui-warning)]" },
  saving: { label: "editor.save_status.saving", dot: "bg-ui-success shadow-[0_0_6px_var(--color-ui-success)]" },
  failed: { label: "editor.save_status.failed", dot: "bg-ui-danger shadow-[0_0_6px_var(--color-ui-danger)]" },
};

const statusChanges = atomChanges(editorStore, editorSaveStatusAtom, editorSaveErrorAtom);

// The state flips with every hand-over while the writer types on, so it is
// painted, not rendered.
export const SaveStatusItem = memo(function SaveStatusItem() {
  const { t } = useTranslation();
  const ref = usePainted<HTMLSpanElement>(statusChanges, (element) => {
    const status = editorStore.get(editorSaveStatusAtom);
    const error = editorStore.get(editorSaveErrorAtom);
    const look = looks[status];
    const word = t(look.label);
    const reason = status === "failed" && error !== null ? saveFailureText(new Error(error)) : null;
    const [dot, label] = element.children;
    paintAttribute(element, "data-state", status);
    paintAttribute(element, "title", reason ?? word);
    paintAttribute(element, "class", `flex items-center gap-1.5 ${status === "failed" ? "text-ui-danger" : ""}`);
    paintAttribute(dot, "class", `h-1.5 w-1.5 rounded-full ${look.dot}`);
    // In a narrow bar the dot alone stands for the state, but a save that
    // failed always says so in words.
    paintAttribute(label, "class", status === "failed" ? "inline" : "hidden @[44rem]:inline");
    paintText(label, word);
  });
  return (
    <span data-testid="status-save" ref={ref}>
      <span />
      <span />
    </span>
  );
});

import { useAtomValue } from "jotai";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { editorSaveStatusAtom, editorStore } from "../../editor/context/editorStore";

export const SaveStatusItem = memo(function SaveStatusItem() {
  const { t } = useTranslation();
  const saved = useAtomValue(editorSaveStatusAtom, { store: editorStore }) === "saved";
  const word = t(saved ? "editor.save_status.saved" : "editor.save_status.syncing");
  return (
    <span data-testid="status-save" data-state={saved ? "saved" : "syncing"} title={word} className="flex items-center gap-1.5">
      <span
        className={`h-1.5 w-1.5 rounded-full ${saved ? "bg-ui-info shadow-[0_0_6px_var(--color-ui-info)]" : "bg-ui-success shadow-[0_0_6px_var(--color-ui-success)]"}`}
      />
      <span className="hidden @[44rem]:inline">{word}</span>
    </span>
  );
});

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Log } from "../../base/logging/logger";
import { useAssetNote, useAssetTitle } from "../store/assetAtoms";
import type { AssetActions } from "../store/assetActions";

// One note below a chapter, saved when the writer leaves it.
export function ChapterNoteCard({ assetId, readOnly, actions }: { assetId: string; readOnly: boolean; actions: AssetActions }) {
  const { t } = useTranslation();
  const title = useAssetTitle(assetId);
  const note = useAssetNote(assetId);
  const [text, setText] = useState(note);
  useEffect(() => setText(note), [note]);
  return (
    <div data-testid="note-card" className="flex flex-col gap-1 rounded-lg border border-ui-border bg-ui-surface p-3">
      <span className="truncate text-sm font-medium text-ui-text" title={title}>
        {title}
      </span>
      <textarea
        value={text}
        disabled={readOnly}
        aria-label={`Note for ${title}`}
        placeholder={t("editor.note_placeholder")}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => {
          if (text === note) return;
          actions.updateAssetNote(assetId, text).catch((error: unknown) =>
            Log.error("AppInfo", `Failed to update asset note: ${error instanceof Error ? error.message : String(error)}`),
          );
        }}
        className="min-h-[120px] resize-y rounded border border-ui-border bg-ui-surface-offset p-2 text-sm text-ui-text outline-none focus:border-ui-accent disabled:opacity-60"
      />
    </div>
  );
}

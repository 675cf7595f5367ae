import { useAtomValue } from "jotai";
import { BookMarked, Bookmark } from "lucide-react";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { projectStore } from "../../base/state/stores";
import { useBindActions } from "../../binder/actions";
import { NodeTitleHeader } from "../../editor/pane/NodeTitleHeader";
import { renameNode } from "../../editor/pane/EditorPane";
import { ctxAssetsAtom } from "../../project/contextAtoms";
import { subtypeOf } from "../store/assetAtoms";
import { useAssetActions } from "../store/useAssetActions";
import { ChapterNoteCard } from "./ChapterNoteCard";
import { collectChapterNotes } from "./chapterNotes";
import { usePaneAsset } from "./usePaneAsset";

// A chapter node: whether it is a chapter or a section, and the notes of the
// text nodes below it side by side.
export function ChapterPane({ nodeId }: { nodeId: string }) {
  const { t } = useTranslation();
  const { bind, assetId, record, readOnly } = usePaneAsset(nodeId);
  const assets = useAtomValue(ctxAssetsAtom, { store: projectStore });
  const actions = useAssetActions();
  const bindActions = useBindActions();
  // Recomputed when the bind or the node changes, not on every note edit.
  const noteIds = useMemo(
    () => (bind ? collectChapterNotes(bind, nodeId, projectStore.get(ctxAssetsAtom)) : []),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [bind, nodeId, Object.keys(assets).length],
  );
  if (assetId === null || record === null) return null;
  const section = subtypeOf(record) === "section";
  const Icon = section ? Bookmark : BookMarked;
  return (
    <div data-testid="chapter-pane" data-read-only={readOnly} className="flex min-w-0 flex-1 flex-col overflow-y-auto bg-zed-bg">
      <NodeTitleHeader title={String(record.title ?? "")} placeholder={t("editor.untitled")} readOnly={readOnly} onTitleChange={(next) => void renameNode(assetId, next)} />
      <div className="mx-auto flex w-full max-w-5xl flex-col gap-6 px-6 pb-10">
        <section className="flex flex-col gap-2 rounded-lg border border-ui-border bg-ui-surface p-4">
          <div className="flex items-center gap-3">
            <Icon size={20} aria-hidden="true" className="text-ui-accent" />
            <span data-testid="chapter-kind" className="font-semibold text-ui-text">
              {t(section ? "editor.tocpane_section" : "editor.tocpane_chapter")}
            </span>
            <button
              type="button"
              data-testid="chapter-convert"
              disabled={readOnly}
              onClick={() => void bindActions.changeHierarchySubtype(assetId, section ? "chapter" : "section")}
              className="ui-button-secondary ml-auto disabled:opacity-50"
            >
              {t(section ? "editor.convert_to_chapter" : "editor.convert_to_section")}
            </button>
          </div>
          <p className="text-xs text-ui-muted">{t("editor.tocpane_desc")}</p>
        </section>
        <section className="flex flex-col gap-3">
          <h3 className="text-sm font-semibold text-ui-text">{t("editor.child_notes")}</h3>
          {noteIds.length === 0 ? (
            <p data-testid="chapter-no-notes" className="rounded-lg border border-dashed border-ui-border p-6 text-center text-sm text-ui-muted">
              {t("editor.no_notes")}
            </p>
          ) : (
            <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3">
              {noteIds.map((id) => (
                <ChapterNoteCard key={id} assetId={id} readOnly={readOnly} actions={actions} />
              ))}
            </div>
          )}
        </section>
      </div>
    </div>
  );
}

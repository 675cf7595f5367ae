import { useAtom, useAtomValue } from "jotai";
import { Redo2, Undo2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Log } from "../base/logging/logger";
import { toast } from "../base/kit/toast";
import { i18n } from "../base/i18n";
import { saveFailureText } from "../editor/context/saveFailure";
import { activeNodeParamsAtom, projectStateAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import { useProjectContext } from "../project/ProjectProvider";
import { useBindActions } from "./actions";
import { BinderAddButtons, NameDialog, type AddKind } from "./BinderAddButtons";
import type { RowHandlers } from "./BinderRow";
import { BinderTree } from "./BinderTree";
import { BindChooser } from "./BindChooser";
import { DamagedFilesNotice } from "./DamagedFilesNotice";
import { binderScrollTopAtom, orphanedNodeCountAtom, sortedNodeEntriesAtom } from "./atoms";
import { nextExportState } from "./model/bindShape";
import type { ProjectBind, TreeEntry } from "./model/types";
import { BinderSearchBox } from "./search/BinderSearchBox";
import { buildSearchView } from "./search/searchView";
import { useBinderSearch } from "./search/useBinderSearch";

// A page that could not be added is told, with the reason, not only logged.
function addFailed(error: unknown): void {
  Log.error("UiBinderCreateFailed", `Failed to add node: ${describe(error)}`);
  toast.error(`${i18n.t("saving.add_failed")}: ${saveFailureText(error)}`);
}

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The binder: the search box, the bind chooser, the add buttons and the tree
// of the active bind.
export function BinderSidebar() {
  const { t } = useTranslation();
  const context = useProjectContext();
  const actions = useBindActions();
  const rows = useAtomValue(sortedNodeEntriesAtom);
  const orphans = useAtomValue(orphanedNodeCountAtom);
  const [scrollTop, setScrollTop] = useAtom(binderScrollTopAtom);
  const [typed, setTyped] = useState("");
  const search = useBinderSearch(typed, rows, scrollTop);
  const [asking, setAsking] = useState<AddKind | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const bind = context.activeBind as ProjectBind | null;
  // Without an open project (the landing screen, also after the page was
  // reloaded) there is no bind to choose or add to.
  const open = useAtomValue(projectStateAtom) === "Opened" && context.path !== null;

  // A bind whose nodes cannot all be reached is repaired once per load.
  const repairedFor = useRef<ProjectBind | null>(null);
  useEffect(() => {
    if (orphans > 0 && bind !== null && repairedFor.current?.id !== bind.id) {
      repairedFor.current = bind;
      actions.repairStructure();
    }
    if (bind === null) repairedFor.current = null;
  }, [orphans, bind, actions]);

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = scrollTop;
    // Restored once, when the sidebar appears.
  }, []);

  const shown = useMemo(() => buildSearchView(rows, search.resultsFor, search.results, search.known), [rows, search.resultsFor, search.results, search.known]);
  const handlers: RowHandlers = useMemo(
    () => ({
      onSelect: (entry: TreeEntry) => {
        if (entry.asset_type === "paragraph_fragment") {
          void context.openNode(entry.parentId);
          if (entry.paragraphId) projectStore.set(activeNodeParamsAtom, { paragraphId: entry.paragraphId, searchTerm: search.resultsFor });
          return;
        }
        projectStore.set(activeNodeParamsAtom, null);
        void context.openNode(entry.id);
      },
      onRename: (entry, title) => entry.assetId && void actions.renameNode(entry.assetId, title),
      onExportState: (entry) => actions.changeExportState(entry.id, nextExportState(entry.export_state)),
      onDelete: (entry, mode) => void actions.deleteNode(entry.id, mode),
    }),
    [context.openNode, actions, search.resultsFor],
  );
  const add = useCallback(
    (kind: AddKind, name: string) =>
      void actions.addNode(name, kind).catch(addFailed),
    [actions],
  );
  const addImage = useCallback(
    (assetId: string, title: string) =>
      void actions.addNode(title, "image", null, null, assetId).catch(addFailed),
    [actions],
  );
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "z") return;
    if ((event.target as HTMLElement).tagName === "INPUT") return;
    event.preventDefault();
    if (event.shiftKey) actions.redo();
    else actions.undo();
  };

  return (
    <div className="h-full flex flex-col min-h-0" data-testid="binder" tabIndex={-1} onKeyDown={onKeyDown}>
      {open && <BinderSearchBox value={typed} onChange={setTyped} />}
      {open && <BindChooser projectPath={context.path} activeId={bind?.id ?? null} activeName={bind?.name ?? null} onSwitch={context.switchBind} />}
      {open && <DamagedFilesNotice projectPath={context.path} bindId={bind?.id ?? null} />}
      {open && (
        <div className="flex items-center justify-between px-3 pb-1">
          <BinderAddButtons onAdd={add} onImage={addImage} />
          <div className="flex items-center gap-1">
            <button type="button" data-testid="bind-undo" title={t("sidebar.undo")} aria-label={t("sidebar.undo")} onClick={actions.undo} className="w-7 h-7 flex items-center justify-center rounded text-ui-muted hover:bg-ui-surface-offset">
              <Undo2 size={14} />
            </button>
            <button type="button" data-testid="bind-redo" title={t("sidebar.redo")} aria-label={t("sidebar.redo")} onClick={actions.redo} className="w-7 h-7 flex items-center justify-center rounded text-ui-muted hover:bg-ui-surface-offset">
              <Redo2 size={14} />
            </button>
          </div>
        </div>
      )}
      <div ref={scroller} data-search-for={search.resultsFor} aria-busy={search.known !== null} className="flex-1 min-h-0 overflow-y-auto pb-4" onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
        <BinderTree
          bindId={bind?.id ?? "active"}
          rows={shown}
          activeNodeId={context.activeNodeId}
          handlers={handlers}
          scroller={scroller}
          onReorder={(request) =>
            void actions
              .reorderNodes(request.activeId, request.overId, request.newParentId === "root" ? null : request.newParentId, request.isMovingDown)
              .catch(() => undefined)
          }
        />
        {open && bind !== null && rows.length === 0 && (
          <button type="button" data-testid="add-first" onClick={() => setAsking("text")} className="mx-3 mt-2 text-[13px] text-ui-accent hover:underline">
            {t("sidebar.add_first")}
          </button>
        )}
      </div>
      <NameDialog kind={asking} onDone={(name) => (asking !== null && name !== null && add(asking, name), setAsking(null))} />
    </div>
  );
}

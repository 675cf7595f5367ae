import { DndContext, DragOverlay, useDroppable, type DragMoveEvent } from "@dnd-kit/core";
import { useAtom, useAtomValue } from "jotai";
import { Loader2, Plus, Trash2, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { InputDialog } from "../base/kit/InputDialog";
import { NativeDialogs } from "../base/kit/nativeDialogs";
import { Log } from "../base/logging/logger";
import { ctxAssetsAtom } from "../project/contextAtoms";
import { useProjectContext } from "../project/ProjectProvider";
import { gotoPanel } from "../project/useFsmMirror";
import { useBindActions } from "./actions";
import { BinderAddButtons, type AddKind } from "./BinderAddButtons";
import { DragLabel, type RowHandlers } from "./BinderRow";
import { projectionFor, treeCollision, TreeRows, useTreeSensors } from "./BinderTree";
import { binderManagerScrollLeftAtom, collapsedVNodesAtom } from "./atoms";
import { listBinds, loadBind } from "./calls";
import type { DropProjection } from "./model/dropProjection";
import { BinderLayout } from "./model/layout";
import { nextExportState } from "./model/bindShape";
import { flattenBind, reuseEntries } from "./model/tree";
import { emptyTrash, TRASH_ID, type ProjectBind, type TreeEntry } from "./model/types";

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));
const COLUMN = "w-[320px] shrink-0 h-full flex flex-col rounded-lg border bg-ui-surface";

// Rows of one column, keeping the previous entries where nothing changed.
function useColumnRows(bind: ProjectBind) {
  const assets = useAtomValue(ctxAssetsAtom);
  const collapsed = useAtomValue(collapsedVNodesAtom);
  const previous = useRef<TreeEntry[]>([]);
  return useMemo(() => (previous.current = reuseEntries(previous.current, flattenBind(bind, assets, collapsed))), [bind, assets, collapsed]);
}

function Column(props: {
  bind: ProjectBind;
  rows: TreeEntry[];
  isActive: boolean;
  activeNodeId: string | null;
  draggedId: string | null;
  projection: DropProjection | null;
  handlers: RowHandlers;
  header: React.ReactNode;
  empty: React.ReactNode;
}) {
  const drop = useDroppable({ id: props.bind.id });
  const scroller = useRef<HTMLDivElement>(null);
  const ring = drop.isOver && props.rows.length === 0 ? "border-ui-accent ring-2 ring-ui-accent" : "border-ui-border";
  return (
    <div ref={drop.setNodeRef} className={`${COLUMN} ${ring}`} data-testid="bind-column" data-bind-id={props.bind.id}>
      <div className="h-11 px-3 flex items-center gap-2 border-b border-ui-border">{props.header}</div>
      <div ref={scroller} className="flex-1 min-h-0 overflow-y-auto py-1">
        <TreeRows
          scroller={scroller}
          rows={props.rows}
          activeNodeId={props.activeNodeId}
          draggedId={props.draggedId}
          projection={props.projection?.bindId === props.bind.id ? props.projection : null}
          handlers={props.handlers}
        />
        {props.rows.length === 0 && props.empty}
      </div>
    </div>
  );
}

// Every bind of the project side by side, the trash last; nodes move between
// them by dragging, which is also how a trashed node comes back.
export function MultiBindWorkspace() {
  const { t } = useTranslation();
  const context = useProjectContext();
  const actions = useBindActions();
  const [loaded, setLoaded] = useState<Record<string, ProjectBind>>({});
  const [order, setOrder] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const [busy, setBusy] = useState(false);
  const [naming, setNaming] = useState(false);
  const [drag, setDrag] = useState<{ id: string; source: string } | null>(null);
  const [projection, setProjection] = useState<DropProjection | null>(null);
  const latest = useRef<DropProjection | null>(null);
  const [scrollLeft, setScrollLeft] = useAtom(binderManagerScrollLeftAtom);
  const scroller = useRef<HTMLDivElement>(null);
  const sensors = useTreeSensors();
  const activeBind = context.activeBind as ProjectBind | null;
  const trash = (context.trushBind as ProjectBind | null) ?? emptyTrash();

  useEffect(() => {
    if (context.path === null) return;
    let live = true;
    setLoading(true);
    (async () => {
      const summaries = await listBinds();
      const map: Record<string, ProjectBind> = {};
      for (const s of summaries) map[s.id] = await loadBind(s.id);
      if (!live) return;
      setLoaded(map);
      setOrder(summaries.map((s) => s.id));
    })()
      .catch((error) => Log.error("UiBinderLoadFailed", `Failed to load binds: ${describe(error)}`))
      .finally(() => {
        if (!live) return;
        setLoading(false);
        requestAnimationFrame(() => scroller.current && (scroller.current.scrollLeft = scrollLeft));
      });
    return () => void (live = false);
    // Loaded once per project; the scroll position is restored after.
  }, [context.path]);

  // Edits made elsewhere show here.
  useEffect(() => {
    if (activeBind !== null) setLoaded((map) => (map[activeBind.id] && map[activeBind.id] !== activeBind ? { ...map, [activeBind.id]: activeBind } : map));
  }, [activeBind]);

  const binds = order.map((id) => loaded[id]).filter((b): b is ProjectBind => b !== undefined);
  const put = (...changed: ProjectBind[]) =>
    setLoaded((map) => {
      const next = { ...map };
      for (const b of changed) if (b.id !== TRASH_ID) next[b.id] = b;
      return next;
    });

  const run = async (what: string, task: () => Promise<void>) => {
    setBusy(true);
    try {
      await task();
    } catch (error) {
      Log.error("UiBinderMigrationFailed", `${what}${describe(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const makeActive = async (bindId: string) => {
    if (activeBind?.id === bindId) return;
    await context.switchBind(bindId);
  };

  const deleteBind = (bind: ProjectBind) =>
    void (async () => {
      const yes = await NativeDialogs.ask(t("sidebar.confirm_delete_bind", { name: bind.name }), { title: t("sidebar.delete_bind"), kind: "warning" });
      if (!yes) return;
      await run("Failed to delete bind: ", async () => {
        await actions.deleteBind(bind.id);
        const rest = order.filter((id) => id !== bind.id);
        setOrder(rest);
        if (activeBind?.id !== bind.id) return;
        if (rest.length > 0) {
          await context.switchBind(rest[0]);
          return;
        }
        const main = await actions.createBind("Main Bind");
        if (main === undefined) return;
        put(main);
        setOrder([main.id]);
        await context.switchBind(main.id);
      });
    })();

  const columnHandlers = (bind: ProjectBind): RowHandlers => ({
    onSelect: (entry) =>
      void (async () => {
        await makeActive(bind.id);
        await context.openNode(entry.id);
      })(),
    onDelete: (entry, mode) => {
      const next = actions.deleteNode(entry.id, mode, loaded[bind.id]);
      if (next) put(next);
    },
    onExportState: (entry) => {
      const next = actions.changeExportState(entry.id, nextExportState(entry.export_state), loaded[bind.id]);
      if (next) put(next);
    },
  });
  const trashHandlers: RowHandlers = {
    onSelect: () => undefined,
    onDelete: (entry) =>
      void (async () => {
        const yes = await NativeDialogs.ask(t("sidebar.confirm_delete_asset"), { title: t("sidebar.delete"), kind: "warning" });
        if (yes) await run("Failed to delete node in trash: ", () => actions.deleteNodeInTrash(entry.id));
      })(),
  };

  const rowsOf = new Map<string, TreeEntry[]>();
  // As in the sidebar's tree: the row under the pointer arrives one render
  // after the move, so moves, changes of row and the drop itself all project.
  const onDragMove = (event: DragMoveEvent) => {
    if (drag === null) return null;
    const over = event.over;
    let next: DropProjection | null = null;
    if (over !== null) {
      const overId = String(over.id);
      if (overId === TRASH_ID || loaded[overId] !== undefined) {
        next = { bindId: overId, visualTargetId: overId, drawAtBottom: true, depth: 0, maxDepth: 0, parentId: "root", isMovingDown: true, logicalOverId: null };
      } else {
        const column = [...rowsOf.entries()].find(([, rows]) => rows.some((r) => r.id === overId));
        if (column !== undefined) {
          const [bindId, rows] = column;
          const index = bindId === drag.source ? rows.findIndex((r) => r.id === drag.id) : -1;
          const depth = index >= 0 ? rows[index].depth : (rows.find((r) => r.id === overId)?.depth ?? 0);
          const p = projectionFor(event, rows, index, depth, latest.current);
          next = p === null ? null : { ...p, bindId };
        }
      }
    }
    latest.current = next;
    setProjection(next);
    return next;
  };

  return (
    <div className="flex-1 flex flex-col min-w-0 bg-zed-bg relative" data-testid="multi-bind-workspace">
      <div className="h-14 px-4 flex items-center gap-3 border-b border-ui-border">
        <h2 className="text-sm font-semibold text-ui-header-text">{t("sidebar.multi_bind_workspace")}</h2>
        <div className="ml-auto flex items-center gap-2">
          <button type="button" data-testid="new-bind" className="ui-button-secondary flex items-center gap-1" onClick={() => setNaming(true)}>
            <Plus size={14} />
            {t("sidebar.new_bind")}
          </button>
          <button type="button" data-testid="close-multi-bind" title={t("sidebar.close_multi_bind")} aria-label={t("sidebar.close_multi_bind")} className="w-8 h-8 flex items-center justify-center rounded text-ui-muted hover:bg-ui-surface-offset" onClick={() => void gotoPanel("Main")}>
            <X size={16} />
          </button>
        </div>
      </div>
      {loading && binds.length === 0 ? (
        <div className="flex-1 flex items-center justify-center text-ui-muted text-sm">{t("sidebar.loading_binds")}</div>
      ) : (
        <DndContext
          id="multi-bind-dnd-context"
          sensors={sensors}
          collisionDetection={treeCollision}
          onDragStart={(event) => {
            const id = String(event.active.id);
            const source = [...rowsOf.entries()].find(([, rows]) => rows.some((r) => r.id === id))?.[0];
            if (source !== undefined) setDrag({ id, source });
          }}
          onDragMove={onDragMove}
          onDragOver={onDragMove}
          onDragEnd={(event) => {
            const p = onDragMove(event);
            const d = drag;
            setDrag(null);
            setProjection(null);
            latest.current = null;
            if (p === null || d === null || p.bindId === undefined || context.path === null) return;
            void run("Migration failed: ", async () => {
              const moved = await actions.moveNodeBetweenBinds(d.id, d.source, p.bindId!, p, loaded);
              if (moved) put(moved.updatedSourceBind, moved.updatedTargetBind);
            });
          }}
          onDragCancel={() => (setDrag(null), setProjection(null), (latest.current = null))}
        >
          <div ref={scroller} className="flex-1 min-h-0 overflow-x-auto p-4 flex gap-6" onScroll={(event) => setScrollLeft(event.currentTarget.scrollLeft)}>
            {binds.map((bind) => (
              <BindColumnSlot key={bind.id} bind={bind} rowsOf={rowsOf}>
                {(rows) => (
                  <Column
                    bind={bind}
                    rows={rows}
                    isActive={activeBind?.id === bind.id}
                    activeNodeId={activeBind?.id === bind.id ? context.activeNodeId : null}
                    draggedId={drag?.id ?? null}
                    projection={projection}
                    handlers={columnHandlers(bind)}
                    header={
                      <>
                        <button type="button" data-testid="bind-column-name" className={`flex-1 truncate text-left text-[13px] font-semibold ${activeBind?.id === bind.id ? "text-ui-text" : "text-ui-muted"}`} onClick={() => void makeActive(bind.id)}>
                          {bind.name}
                        </button>
                        <BinderAddButtons onAdd={(kind, name) => void addTo(bind.id, kind, name)} onImage={(assetId, title) => void addTo(bind.id, "image", title, assetId)} />
                        <button type="button" data-testid="delete-bind" title={t("sidebar.delete_bind")} aria-label={t("sidebar.delete_bind")} className="w-7 h-7 flex items-center justify-center rounded text-ui-muted hover:bg-ui-surface-offset" onClick={() => deleteBind(bind)}>
                          <Trash2 size={14} />
                        </button>
                      </>
                    }
                    empty={<div className="px-3 py-2 text-[13px] text-ui-muted">{t("sidebar.no_nodes_in_bind")}</div>}
                  />
                )}
              </BindColumnSlot>
            ))}
            <BindColumnSlot bind={trash} rowsOf={rowsOf}>
              {(rows) => (
                <Column
                  bind={trash}
                  rows={rows}
                  isActive={false}
                  activeNodeId={null}
                  draggedId={drag?.id ?? null}
                  projection={projection}
                  handlers={trashHandlers}
                  header={
                    <>
                      <Trash2 size={14} className="text-ui-muted" />
                      <span className="flex-1 text-[13px] font-semibold text-ui-text">{t("sidebar.trash")}</span>
                      <button
                        type="button"
                        data-testid="empty-trash"
                        disabled={!context.trushReady}
                        className="ui-button-secondary text-xs disabled:opacity-50"
                        onClick={() =>
                          void (async () => {
                            const yes = await NativeDialogs.ask(t("sidebar.trash_empty_confirm"), { title: t("sidebar.trash"), kind: "warning" });
                            if (yes) await run("Failed to empty trash: ", () => actions.emptyTrash());
                          })()
                        }
                      >
                        {t("common.empty")}
                      </button>
                    </>
                  }
                  empty={<div className="m-3 rounded-md border border-dashed border-ui-border px-3 py-4 text-center text-[13px] text-ui-muted">{t("sidebar.trash_empty")}</div>}
                />
              )}
            </BindColumnSlot>
          </div>
          <DragOverlay dropAnimation={null} zIndex={BinderLayout.DRAG_OVERLAY_Z}>
            {drag ? (() => {
              const entry = [...rowsOf.values()].flat().find((r) => r.id === drag.id);
              return entry ? <DragLabel entry={entry} /> : null;
            })() : null}
          </DragOverlay>
        </DndContext>
      )}
      <InputDialog
        isOpen={naming}
        title={t("sidebar.create_bind")}
        placeholder={t("settings.workspace_placeholder")}
        onCancel={() => setNaming(false)}
        onConfirm={(name) => {
          setNaming(false);
          if (name.trim() === "") return;
          void run("Failed to create bind: ", async () => {
            const bind = await actions.createBind(name);
            if (bind === undefined) return;
            put(bind);
            setOrder((ids) => [...ids, bind.id]);
          });
        }}
      />
      {busy && binds.length > 0 && (
        <div className="absolute inset-0 z-40 flex items-center justify-center gap-2 bg-black/30 text-ui-text" data-testid="multi-bind-busy">
          <Loader2 size={18} className="animate-spin" />
          {t("common.processing")}
        </div>
      )}
    </div>
  );

  async function addTo(bindId: string, kind: AddKind | "image", name: string, assetId?: string) {
    await run("Failed to add node: ", async () => {
      const added = await actions.addNode(name, kind, null, bindId, assetId);
      if (added) put(added.updatedBind);
    });
  }
}

// Flattens one column and records its rows for the drag handlers.
function BindColumnSlot({ bind, rowsOf, children }: { bind: ProjectBind; rowsOf: Map<string, TreeEntry[]>; children: (rows: TreeEntry[]) => React.ReactNode }) {
  const rows = useColumnRows(bind);
  rowsOf.set(bind.id, rows);
  return <>{children(rows)}</>;
}

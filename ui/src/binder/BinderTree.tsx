import {
  closestCenter,
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragMoveEvent,
  type DragStartEvent,
  type KeyboardCoordinateGetter,
} from "@dnd-kit/core";
import { SortableContext, sortableKeyboardCoordinates } from "@dnd-kit/sortable";
import { useMemo, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { BinderRow, DragLabel, rowLabels, type RowHandlers } from "./BinderRow";
import { computeDropProjection, type DropProjection } from "./model/dropProjection";
import { BinderLayout } from "./model/layout";
import { rowIndex, type RowList, type TreeEntry } from "./model/types";
import { useRowWindow } from "./useRowWindow";

export interface ReorderRequest {
  activeId: string;
  overId: string | null;
  newParentId: string;
  isMovingDown: boolean;
  bindId: string;
}

// Rows never shift while one is dragged: only the indicator moves.
const noShift = () => null;

// Up and down go to the next row as in any sortable list, keeping the depth
// chosen so far; left and right change the depth by one step.
export const treeKeyboardCoordinates: KeyboardCoordinateGetter = (event, args) => {
  const { active, collisionRect } = args.context;
  if (event.code === "ArrowLeft" || event.code === "ArrowRight") {
    event.preventDefault();
    const step = event.code === "ArrowLeft" ? -BinderLayout.BOX_STEP : BinderLayout.BOX_STEP;
    return { x: args.currentCoordinates.x + step, y: args.currentCoordinates.y };
  }
  const next = sortableKeyboardCoordinates(event, args);
  const initial = active?.rect.current.initial;
  if (next === undefined || collisionRect === null || initial === null || initial === undefined) return next;
  return { x: next.x + (collisionRect.left - initial.left), y: next.y };
};

// A pointer drag lands on the row under the pointer; a keyboard drag has no
// pointer, and lands on the row its label was moved onto.
export const treeCollision: CollisionDetection = (args) => (args.pointerCoordinates !== null ? pointerWithin(args) : closestCenter(args));

export function useTreeSensors() {
  return useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: treeKeyboardCoordinates }),
  );
}

export function projectionFor(event: DragMoveEvent, rows: RowList, activeIndex: number, draggedDepth: number, previous: DropProjection | null) {
  const over = event.over;
  const dragged = event.active.rect.current.translated;
  if (over === null || dragged === null) return null;
  const overIndex = rowIndex(rows, String(over.id));
  if (overIndex < 0) return null;
  // The keyboard moves the label exactly onto a row, whose middle then says
  // nothing: the row lands past the one it was moved onto, in the direction
  // it was moved.
  const keyed = typeof KeyboardEvent !== "undefined" && event.activatorEvent instanceof KeyboardEvent;
  const nudge = !keyed || activeIndex < 0 ? 0 : Math.sign(overIndex - activeIndex);
  return computeDropProjection(
    rows,
    activeIndex,
    overIndex,
    { left: dragged.left, top: nudge === 0 ? dragged.top : over.rect.top + nudge, height: dragged.height },
    { left: over.rect.left, top: over.rect.top, height: over.rect.height },
    draggedDepth,
    previous?.depth ?? null,
  );
}

// The rows of one bind in a sortable list. Inside a shared drag context (the
// multi-bind workspace) the caller passes the drag state in.
export function TreeRows(props: {
  rows: RowList;
  activeNodeId: string | null;
  draggedId: string | null;
  projection: DropProjection | null;
  handlers: RowHandlers;
  scroller?: RefObject<HTMLElement | null>;
}) {
  const { rows, projection } = props;
  const { t } = useTranslation();
  const labels = useMemo(() => rowLabels(t), [t]);
  const range = useRowWindow(props.scroller, rows.length);
  const start = Math.min(range.start, rows.length);
  const end = Math.min(range.end, rows.length);
  // Only the mounted rows register with the drag context, so only their ids
  // are its items: each mounted row looks itself up in the list and copies
  // the rest of it, which over a search view of tens of thousands of rows
  // cost every render more than the rows themselves.
  const mounted = useMemo(() => Array.from({ length: end - start }, (_, k) => rows.at(start + k) as TreeEntry), [rows, start, end]);
  const ids = useMemo(() => mounted.map((r) => r.id), [mounted]);
  return (
    <SortableContext items={ids} strategy={noShift}>
      <div style={{ height: start * BinderLayout.ITEM_HEIGHT }} />
      {mounted.map((entry, k) => {
        const i = start + k;
        return (
        <BinderRow
          key={entry.id}
          entry={entry}
          labels={labels}
          prevDepth={i > 0 ? (rows.at(i - 1)?.depth ?? -1) : -1}
          nextDepth={i + 1 < rows.length ? (rows.at(i + 1)?.depth ?? -1) : -1}
          isActive={entry.id === props.activeNodeId}
          isDragging={entry.id === props.draggedId}
          indicator={projection !== null && projection.visualTargetId === entry.id ? projection : null}
          {...props.handlers}
        />
        );
      })}
      <div style={{ height: (rows.length - end) * BinderLayout.ITEM_HEIGHT }} />
    </SortableContext>
  );
}

// The sidebar's tree: a drag context of its own whose drop asks the caller to
// reorder.
export function BinderTree(props: {
  bindId: string;
  rows: RowList;
  activeNodeId: string | null;
  handlers: RowHandlers;
  scroller?: RefObject<HTMLElement | null>;
  onReorder(request: ReorderRequest): void;
}) {
  const sensors = useTreeSensors();
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [projection, setProjection] = useState<DropProjection | null>(null);
  const latest = useRef<DropProjection | null>(null);
  const draggedAt = draggedId === null ? -1 : rowIndex(props.rows, draggedId);
  const dragged = draggedAt < 0 ? undefined : props.rows.at(draggedAt);
  const setBoth = (next: DropProjection | null) => {
    latest.current = next;
    setProjection((old) =>
      old !== null && next !== null && old.visualTargetId === next.visualTargetId && old.depth === next.depth && old.drawAtBottom === next.drawAtBottom
        ? old
        : next,
    );
  };
  // The row under the pointer reaches the drag context one render after the
  // pointer's move: a move reports the row it was over before, and the change
  // of row follows as an "over" event. Both are followed, and the drop takes
  // its own, so a pointer that jumps onto a row (a fast hand, a busy page, a
  // driver) drops where it shows.
  const follow = (event: DragMoveEvent) => {
    const index = rowIndex(props.rows, String(event.active.id));
    const next = projectionFor(event, props.rows, index, index >= 0 ? (props.rows.at(index)?.depth ?? 0) : 0, latest.current);
    setBoth(next);
    return next;
  };
  const reset = () => {
    setDraggedId(null);
    setBoth(null);
  };
  return (
    <DndContext
      id={`dnd-tree-${props.bindId}`}
      sensors={sensors}
      collisionDetection={treeCollision}
      onDragStart={(event: DragStartEvent) => setDraggedId(String(event.active.id))}
      onDragMove={follow}
      onDragOver={follow}
      onDragEnd={(event) => {
        const p = follow(event);
        if (p !== null && event.over !== null) {
          props.onReorder({
            activeId: String(event.active.id),
            overId: p.logicalOverId,
            newParentId: p.parentId || "root",
            isMovingDown: p.isMovingDown,
            bindId: props.bindId,
          });
        }
        reset();
      }}
      onDragCancel={reset}
    >
      <div data-testid={`dnd-tree-${props.bindId}`}>
        <TreeRows rows={props.rows} activeNodeId={props.activeNodeId} draggedId={draggedId} projection={projection} handlers={props.handlers} scroller={props.scroller} />
      </div>
      <DragOverlay dropAnimation={null} zIndex={BinderLayout.DRAG_OVERLAY_Z}>{dragged ? <DragLabel entry={dragged} /> : null}</DragOverlay>
    </DndContext>
  );
}

import { BinderLayout } from "./layout";
import type { RowList } from "./types";

export interface DropProjection {
  depth: number;
  maxDepth: number;
  parentId: string;
  visualTargetId: string;
  drawAtBottom: boolean;
  logicalOverId: string | null;
  isMovingDown: boolean;
  bindId?: string;
}

export interface Rect {
  left: number;
  top: number;
  height: number;
}

export interface ProjectionRow {
  id: string;
  depth: number;
  isCollapsed: boolean;
}

// Where a dragged row will land: its depth from the horizontal offset (with
// a band that keeps the previous choice, so the indicator does not flicker),
// its place from the vertical centre, the depth clamped by the rows around.
export function computeDropProjection(
  rows: RowList<ProjectionRow>,
  activeIndex: number,
  overIndex: number,
  dragged: Rect,
  over: Rect,
  draggedDepth: number,
  previousDepth: number | null,
): DropProjection | null {
  if (overIndex < 0 || overIndex >= rows.length) return null;
  const row = (i: number) => rows.at(i) as ProjectionRow;
  const steps = (dragged.left - over.left) / BinderLayout.BOX_STEP;
  let change = 0;
  if (Math.abs(steps) > 0.6) change = Math.round(steps);
  else if (Math.abs(steps) > 0.3) change = previousDepth !== null ? previousDepth - draggedDepth : 0;
  const wanted = Math.max(0, draggedDepth + change);

  // The dragged row takes the rows under it along: none of them is a place
  // to land, to follow or to hang under.
  let blockEnd = activeIndex;
  if (activeIndex >= 0) {
    while (blockEnd + 1 < rows.length && row(blockEnd + 1).depth > row(activeIndex).depth) blockEnd += 1;
  }
  const moving = (i: number) => activeIndex >= 0 && i >= activeIndex && i <= blockEnd;

  let insertAt = dragged.top + dragged.height / 2 > over.top + over.height / 2 ? overIndex + 1 : overIndex;
  if (moving(insertAt)) insertAt = activeIndex;
  let above = insertAt - 1;
  if (moving(above)) above = activeIndex - 1;
  let below = insertAt;
  if (moving(below)) below = blockEnd + 1;
  const rowAbove = above >= 0 ? row(above) : undefined;
  const rowBelow = below < rows.length ? row(below) : undefined;

  const maxDepth = rowAbove === undefined ? 0 : rowAbove.depth + (rowAbove.isCollapsed ? 0 : 1);
  const minDepth = rowBelow === undefined ? 0 : Math.max(0, rowBelow.depth - 1);
  const depth = Math.max(minDepth, Math.min(wanted, maxDepth));

  let parentId = "root";
  if (depth > 0 && rowAbove !== undefined) {
    for (let i = above; i >= 0; i -= 1) {
      if (moving(i)) continue;
      if (row(i).depth === depth - 1) {
        parentId = row(i).id;
        break;
      }
    }
  }

  let logicalOverId: string | null = null;
  for (let i = insertAt; i < rows.length; i += 1) {
    if (moving(i)) continue;
    logicalOverId = row(i).id;
    break;
  }

  let target = insertAt;
  let drawAtBottom = false;
  if (target > rows.length - 1) {
    target = rows.length - 1;
    drawAtBottom = true;
  }
  if (moving(target)) {
    if (activeIndex > 0) {
      target = activeIndex - 1;
      drawAtBottom = true;
    } else if (blockEnd + 1 < rows.length) {
      target = blockEnd + 1;
      drawAtBottom = false;
    }
  }
  const visualTargetId = row(Math.max(0, Math.min(target, rows.length - 1))).id;
  return {
    depth,
    maxDepth,
    parentId,
    visualTargetId,
    drawAtBottom,
    logicalOverId,
    isMovingDown: logicalOverId === null,
  };
}

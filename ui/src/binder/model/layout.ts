// The geometry every bind tree shares, in pixels.
export const BinderLayout = {
  INDENT_STEP: 24,
  BOX_STEP: 24,
  BOX_BASE_OFFSET: 40,
  BOX_RIGHT_MARGIN: 0,
  BOX_VERTICAL_MARGIN: 2,
  TOGGLE_OFFSET: 24,
  ITEM_HEIGHT: 34,
  // The export-state button and the collapse toggle, both 16 px wide.
  STATE_LEFT: 8,
  CONTROL_SIZE: 16,
  // The label that follows a dragged row, and the drop line drawn over it.
  DRAG_OVERLAY_Z: 50,
  DROP_LINE_Z: 51,
} as const;

// The collapse toggle sits in the gap just before the row's content: at the
// top level that gap begins where the export-state button ends, so the two
// never overlap.
export function toggleLeft(depth: number): number {
  return depth * BinderLayout.BOX_STEP + BinderLayout.BOX_BASE_OFFSET - BinderLayout.CONTROL_SIZE;
}

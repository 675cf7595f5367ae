// The geometry every bind tree shares, in pixels.
export const BinderLayout = {
  INDENT_STEP: 24,
  BOX_STEP: 24,
  BOX_BASE_OFFSET: 40,
  BOX_RIGHT_MARGIN: 0,
  BOX_VERTICAL_MARGIN: 2,
  TOGGLE_OFFSET: 24,
  ITEM_HEIGHT: 34,
} as const;

import type { IndentTheme } from "../../base/settings/settingsStore";
import { BinderLayout } from "./layout";

export interface DropLineLook {
  left: number;
  colour: string;
  bands: { level: number; left: number; width: number; background: string }[];
}

const level = (t: number) => (t % 5) + 1;

// The background a level's indent box is drawn with: the theme's gradient
// where it has one, else its flat colour.
export const indentLevelColour = (t: number) => `var(--theme-indent-gradient-${level(t)}, var(--theme-indent-bg-${level(t)}))`;

// How the drop line looks at a depth: a band for each level it is nested in,
// so the writer reads the landing depth against the indent boxes, and the line
// in the colour of its own level. The "simple" theme has no level colours, so
// its line is drawn in the accent colour.
export function dropLineLook(depth: number, theme: IndentTheme): DropLineLook {
  const bands = [];
  for (let t = 0; t < depth; t += 1) {
    bands.push({ level: t, left: t * BinderLayout.BOX_STEP + BinderLayout.BOX_BASE_OFFSET, width: BinderLayout.BOX_STEP, background: indentLevelColour(t) });
  }
  return {
    left: depth * BinderLayout.BOX_STEP + BinderLayout.BOX_BASE_OFFSET,
    colour: theme === "simple" ? "var(--color-ui-accent)" : `var(--theme-indent-border-${level(depth)})`,
    bands,
  };
}

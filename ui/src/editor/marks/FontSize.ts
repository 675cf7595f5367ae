import { Mark, type CommandProps } from "@tiptap/core";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    font_size: {
      setFontSize: (level: number) => ReturnType;
      unsetFontSize: () => ReturnType;
    };
  }
}

// A level is an integer in -3 .. 3; 0, and anything that is no finite
// number, means no level at all.
export function normaliseFontSizeLevel(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === "string" && value.trim() === "") return null;
  const number = typeof value === "number" ? value : Number(value);
  if (!Number.isFinite(number)) return null;
  const level = Math.max(-3, Math.min(3, Math.trunc(number)));
  return level === 0 ? null : level;
}

export function fontSizeClass(level: number): string {
  return `editor-font-size-level-${level < 0 ? `m${-level}` : level}`;
}

export const FontSize = Mark.create({
  name: KIND_NAMES.font_size,
  addAttributes() {
    return {
      level: {
        default: null,
        parseHTML: (element: HTMLElement) =>
          normaliseFontSizeLevel(element.getAttribute("data-font-size-level") ?? element.getAttribute("data-fontsize")),
        renderHTML: (attributes: Record<string, unknown>) => {
          const level = normaliseFontSizeLevel(attributes.level);
          if (level === null) return {};
          return { "data-font-size-level": String(level), class: `editor-font-size ${fontSizeClass(level)}` };
        },
      },
    };
  },
  parseHTML() {
    return [{ tag: "span[data-font-size-level]" }, { tag: "span[data-fontsize]" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["span", HTMLAttributes, 0];
  },
  addCommands() {
    return {
      setFontSize:
        (level: number) =>
        ({ commands }: CommandProps) => {
          const normalised = normaliseFontSizeLevel(level);
          return normalised === null
            ? commands.unsetMark(KIND_NAMES.font_size)
            : commands.setMark(KIND_NAMES.font_size, { level: normalised });
        },
      unsetFontSize:
        () =>
        ({ commands }: CommandProps) =>
          commands.unsetMark(KIND_NAMES.font_size),
    };
  },
});

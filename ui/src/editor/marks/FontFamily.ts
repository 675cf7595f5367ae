import { Mark, type CommandProps } from "@tiptap/core";
import { setTrimmedMark } from "../commands/markCommands";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    font_family: {
      setFontFamily: (family: string) => ReturnType;
      unsetFontFamily: () => ReturnType;
    };
  }
}

export const FontFamily = Mark.create({
  name: KIND_NAMES.font_family,
  addAttributes() {
    return {
      family: {
        default: "",
        parseHTML: (element: HTMLElement) => element.getAttribute("data-font-family") ?? "",
        renderHTML: (attributes: Record<string, unknown>) => {
          const family = String(attributes.family ?? "").trim();
          if (family === "") return {};
          return { "data-font-family": family, class: `editor-font-family editor-font-family-${family}` };
        },
      },
    };
  },
  parseHTML() {
    return [{ tag: "span[data-font-family]" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["span", HTMLAttributes, 0];
  },
  addCommands() {
    return {
      setFontFamily: (family: string) => setTrimmedMark(KIND_NAMES.font_family, "family", family),
      unsetFontFamily:
        () =>
        ({ commands }: CommandProps) =>
          commands.unsetMark(KIND_NAMES.font_family),
    };
  },
});

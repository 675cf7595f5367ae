import { Mark, type CommandProps } from "@tiptap/core";
import { setTrimmedMark } from "../commands/markCommands";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    color: {
      setTextColor: (color: string) => ReturnType;
      unsetTextColor: () => ReturnType;
    };
  }
}

// The text colour and the background colour share their shape: a value in a
// data attribute, mirrored as the style that shows it.
export function colourMark(name: string, dataAttribute: string, styleProperty: "color" | "background-color") {
  return Mark.create({
    name,
    addAttributes() {
      return {
        color: {
          default: "",
          parseHTML: (element: HTMLElement) =>
            element.getAttribute(dataAttribute) ?? element.style.getPropertyValue(styleProperty) ?? "",
          renderHTML: (attributes: Record<string, unknown>) => {
            const color = String(attributes.color ?? "").trim();
            if (color === "") return {};
            return { [dataAttribute]: color, style: `${styleProperty}: ${color}` };
          },
        },
      };
    },
    parseHTML() {
      return [{ tag: `span[${dataAttribute}]` }];
    },
    renderHTML({ HTMLAttributes }) {
      return ["span", HTMLAttributes, 0];
    },
  });
}

export const Color = colourMark(KIND_NAMES.color, "data-color", "color").extend({
  addCommands() {
    return {
      setTextColor: (color: string) => setTrimmedMark(KIND_NAMES.color, "color", color),
      unsetTextColor:
        () =>
        ({ commands }: CommandProps) =>
          commands.unsetMark(KIND_NAMES.color),
    };
  },
});

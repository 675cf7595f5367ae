import { Mark } from "@tiptap/core";
import { markCommands } from "../commands/markCommands";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    emphasis: {
      setEmphasis: (attributes?: { emphasis?: string }) => ReturnType;
      toggleEmphasis: (attributes?: { emphasis?: string }) => ReturnType;
      unsetEmphasis: () => ReturnType;
    };
  }
}

const trio = markCommands(KIND_NAMES.emphasis);

// Emphasis dots; the style names the dot shape the style sheet draws.
export const Emphasis = Mark.create({
  name: KIND_NAMES.emphasis,
  // A notation annotates the words it was put on: what is typed after them,
  // on the same line or past Enter, is not annotated with them.
  inclusive: false,
  addAttributes() {
    return {
      emphasis: {
        default: "solid",
        parseHTML: (element: HTMLElement) => element.getAttribute("data-emphasis"),
        renderHTML: (attributes: Record<string, unknown>) =>
          attributes.emphasis ? { "data-emphasis": attributes.emphasis } : {},
      },
    };
  },
  parseHTML() {
    return [{ tag: "span[data-emphasis]" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["span", HTMLAttributes, 0];
  },
  addCommands() {
    return { setEmphasis: trio.set, toggleEmphasis: trio.toggle, unsetEmphasis: trio.unset };
  },
});

import { Mark } from "@tiptap/core";
import { markCommands } from "../commands/markCommands";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    box: {
      setBox: () => ReturnType;
      toggleBox: () => ReturnType;
      unsetBox: () => ReturnType;
    };
  }
}

const trio = markCommands(KIND_NAMES.box);

// A boxed run. `id` is the stored box element's id, kept so that a saved
// box keeps its identity; a new box gets one from the core.
export const Box = Mark.create({
  name: KIND_NAMES.box,
  // A notation annotates the words it was put on: what is typed after them,
  // on the same line or past Enter, is not annotated with them.
  inclusive: false,
  addAttributes() {
    return {
      box: {
        default: true,
        parseHTML: (element: HTMLElement) => element.hasAttribute("data-box"),
        renderHTML: () => ({ "data-box": "true" }),
      },
      id: {
        default: null,
        parseHTML: (element: HTMLElement) => element.getAttribute("data-box-id"),
        renderHTML: (attributes: Record<string, unknown>) =>
          attributes.id ? { "data-box-id": attributes.id } : {},
      },
    };
  },
  parseHTML() {
    return [{ tag: "span[data-box]" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["span", HTMLAttributes, 0];
  },
  addCommands() {
    return { setBox: () => trio.set(), toggleBox: () => trio.toggle(), unsetBox: trio.unset };
  },
});

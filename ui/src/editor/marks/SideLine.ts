import { Mark } from "@tiptap/core";
import { markCommands } from "../commands/markCommands";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    side_line: {
      setSideLine: (attributes?: { side_line?: string }) => ReturnType;
      toggleSideLine: (attributes?: { side_line?: string }) => ReturnType;
      unsetSideLine: () => ReturnType;
    };
  }
}

const trio = markCommands(KIND_NAMES.side_line);

export const SideLine = Mark.create({
  name: KIND_NAMES.side_line,
  // A notation annotates the words it was put on: what is typed after them,
  // on the same line or past Enter, is not annotated with them.
  inclusive: false,
  addAttributes() {
    return {
      side_line: {
        default: "solid",
        parseHTML: (element: HTMLElement) =>
          element.getAttribute("data-side-line") ?? element.getAttribute("data-sideline"),
        renderHTML: (attributes: Record<string, unknown>) =>
          attributes.side_line ? { "data-side-line": attributes.side_line } : {},
      },
    };
  },
  parseHTML() {
    return [{ tag: "span[data-side-line]" }, { tag: "span[data-sideline]" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["span", HTMLAttributes, 0];
  },
  addCommands() {
    return { setSideLine: trio.set, toggleSideLine: trio.toggle, unsetSideLine: trio.unset };
  },
});

import { Node, type CommandProps } from "@tiptap/core";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    gaiji: {
      setGaiji: (attributes: { value: string }) => ReturnType;
    };
  }
}

// A character outside the font's set, kept by its description. The brackets
// are drawn, never stored.
export const Gaiji = Node.create({
  name: KIND_NAMES.gaiji,
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,
  draggable: true,
  addAttributes() {
    return {
      value: {
        default: "",
        parseHTML: (element: HTMLElement) => element.getAttribute("data-value") ?? "",
        renderHTML: () => ({}),
      },
    };
  },
  parseHTML() {
    return [{ tag: 'span[data-type="gaiji"]' }];
  },
  renderHTML({ node, HTMLAttributes }) {
    const value = String(node.attrs.value ?? "");
    return [
      "span",
      { ...HTMLAttributes, "data-type": "gaiji", "data-value": value, class: "editor-gaiji", title: value },
      `※［${value}］`,
    ];
  },
  addCommands() {
    return {
      setGaiji:
        (attributes: { value: string }) =>
        ({ commands }: CommandProps) =>
          commands.insertContent({ type: KIND_NAMES.gaiji, attrs: attributes }),
    };
  },
});

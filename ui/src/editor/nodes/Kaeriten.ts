import { Node, type CommandProps } from "@tiptap/core";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    kaeriten: {
      setKaeriten: (attributes: { value: string }) => ReturnType;
    };
  }
}

// A reading-order mark of classical Chinese text, drawn small and raised.
export const Kaeriten = Node.create({
  name: KIND_NAMES.kaeriten,
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,
  draggable: true,
  addAttributes() {
    return {
      value: {
        default: "",
        parseHTML: (element: HTMLElement) => element.getAttribute("data-value") ?? element.textContent ?? "",
        renderHTML: () => ({}),
      },
    };
  },
  parseHTML() {
    return [{ tag: 'span[data-type="kaeriten"]' }];
  },
  renderHTML({ node, HTMLAttributes }) {
    const value = String(node.attrs.value ?? "");
    return ["span", { ...HTMLAttributes, "data-type": "kaeriten", "data-value": value, class: "editor-kaeriten" }, value];
  },
  addCommands() {
    return {
      setKaeriten:
        (attributes: { value: string }) =>
        ({ commands }: CommandProps) =>
          commands.insertContent({ type: KIND_NAMES.kaeriten, attrs: attributes }),
    };
  },
});

import { Node } from "@tiptap/core";
import { KIND_NAMES } from "../kinds";
import { warichuView } from "../views/warichuView";

export const DEFAULT_BRACKETS = "（）";

// Inline two-line annotation. Inserted as content by the pane's dialog.
export const Warichu = Node.create({
  name: KIND_NAMES.warichu,
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,
  draggable: true,
  addAttributes() {
    return {
      text: {
        default: "",
        parseHTML: (element: HTMLElement) => element.getAttribute("data-text") ?? element.getAttribute("text") ?? "",
        renderHTML: (attributes: Record<string, unknown>) => ({ text: attributes.text ?? "" }),
      },
      brackets: {
        default: DEFAULT_BRACKETS,
        parseHTML: (element: HTMLElement) =>
          element.getAttribute("data-brackets") ?? element.getAttribute("brackets") ?? DEFAULT_BRACKETS,
        renderHTML: (attributes: Record<string, unknown>) => ({ brackets: attributes.brackets ?? DEFAULT_BRACKETS }),
      },
    };
  },
  parseHTML() {
    return [{ tag: 'span[data-type="warichu"]' }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["span", { "data-type": "warichu", ...HTMLAttributes }];
  },
  addNodeView() {
    return ({ node }) => warichuView(node);
  },
});

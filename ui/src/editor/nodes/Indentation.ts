import { Node } from "@tiptap/core";
import { KIND_NAMES } from "../kinds";

// A run of blocks set in from the line's head by a number of characters
// (字下げ), as imported books hold them. Its paragraphs are typed into in
// place; Enter on an empty last paragraph leaves the run.
export const Indentation = Node.create({
  name: KIND_NAMES.indentation,
  group: "block",
  content: "block+",
  defining: true,
  addAttributes() {
    return {
      id: { default: null, parseHTML: (el: HTMLElement) => el.getAttribute("data-id"), renderHTML: () => ({}) },
      chars: {
        default: 0,
        parseHTML: (el: HTMLElement) => {
          const value = Number.parseInt(el.getAttribute("data-chars") ?? "", 10);
          return Number.isFinite(value) ? value : 0;
        },
        renderHTML: () => ({}),
      },
      // The stored element's other attributes, carried unread for the core.
      kirExtra: { default: null, parseHTML: (el: HTMLElement) => el.getAttribute("data-kir-extra"), renderHTML: () => ({}) },
    };
  },
  parseHTML() {
    return [{ tag: 'div[data-type="indentation"]' }];
  },
  renderHTML({ node }) {
    const chars = Number(node.attrs.chars) || 0;
    const attrs: Record<string, string> = { "data-type": "indentation", "data-chars": String(chars), class: "editor-indentation" };
    if (node.attrs.id) attrs["data-id"] = node.attrs.id;
    if (node.attrs.kirExtra) attrs["data-kir-extra"] = node.attrs.kirExtra;
    // The set-in is drawn for a positive count only: a negative one (a raise
    // toward the head) has no room in the editor's margin.
    if (chars > 0) attrs.style = `margin-inline-start: ${Math.min(chars, 40)}em`;
    return ["div", attrs, 0];
  },
});

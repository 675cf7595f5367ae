import { Node } from "@tiptap/core";
import { i18n } from "../../base/i18n";
import { opaqueKind } from "./opaqueKind";

// A stored block the editor has no form for. It is shown, can be moved or
// deleted, and goes back to the core exactly as it came.
export const KirBlock = Node.create({
  name: "kirBlock",
  group: "block",
  atom: true,
  selectable: true,
  draggable: true,
  addAttributes() {
    return {
      id: { default: null, parseHTML: (el: HTMLElement) => el.getAttribute("data-id"), renderHTML: () => ({}) },
      element: { default: "", parseHTML: (el: HTMLElement) => el.getAttribute("data-element") ?? "", renderHTML: () => ({}) },
    };
  },
  parseHTML() {
    return [{ tag: 'div[data-type="kir-block"]' }];
  },
  renderHTML({ node }) {
    const attrs: Record<string, string> = { "data-type": "kir-block", "data-element": node.attrs.element, class: "editor-opaque editor-opaque-block", contenteditable: "false" };
    if (node.attrs.id) attrs["data-id"] = node.attrs.id;
    return ["div", attrs, i18n.t("editor.opaque_content", { kind: opaqueKind(node.attrs.element) })];
  },
});

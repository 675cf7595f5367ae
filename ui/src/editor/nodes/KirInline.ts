import { Node } from "@tiptap/core";
import { i18n } from "../../base/i18n";
import { opaqueKind } from "./opaqueKind";

// The inline form of a stored piece the editor has no form for.
export const KirInline = Node.create({
  name: "kirInline",
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,
  draggable: true,
  addAttributes() {
    return {
      node: { default: "", parseHTML: (el: HTMLElement) => el.getAttribute("data-node") ?? "", renderHTML: () => ({}) },
    };
  },
  parseHTML() {
    return [{ tag: 'span[data-type="kir-inline"]' }];
  },
  renderHTML({ node }) {
    return [
      "span",
      { "data-type": "kir-inline", "data-node": node.attrs.node, class: "editor-opaque editor-opaque-inline", contenteditable: "false" },
      i18n.t("editor.opaque_content", { kind: opaqueKind(node.attrs.node) }),
    ];
  },
});

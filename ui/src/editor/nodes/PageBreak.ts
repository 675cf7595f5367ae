import { Node } from "@tiptap/core";
import { i18n } from "../../base/i18n";
import { KIND_NAMES } from "../kinds";

// A forced page break of the stored text: a dashed rule with its name, so
// the writer sees it and can delete it, but cannot type into it.
export const PageBreak = Node.create({
  name: KIND_NAMES.page_break,
  group: "block",
  atom: true,
  selectable: true,
  draggable: true,
  parseHTML() {
    return [{ tag: 'div[data-type="page_break"]' }];
  },
  renderHTML({ HTMLAttributes }) {
    return [
      "div",
      { ...HTMLAttributes, "data-type": "page_break", class: "editor-page-break", contenteditable: "false" },
      ["span", {}, i18n.t("editor.page_break")],
    ];
  },
});

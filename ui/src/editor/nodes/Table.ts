import { Node } from "@tiptap/core";
import { KIND_NAMES } from "../kinds";

export const Table = Node.create({
  name: KIND_NAMES.table,
  group: "block",
  content: "block+",
  parseHTML() {
    return [{ tag: "div.editor-table" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["div", { ...HTMLAttributes, class: "editor-table" }, 0];
  },
});

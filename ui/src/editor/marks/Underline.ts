import { Mark } from "@tiptap/core";
import { markCommands } from "../commands/markCommands";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    underline: {
      setUnderline: () => ReturnType;
      toggleUnderline: () => ReturnType;
      unsetUnderline: () => ReturnType;
    };
  }
}

const trio = markCommands(KIND_NAMES.underline);

export const Underline = Mark.create({
  name: KIND_NAMES.underline,
  parseHTML() {
    return [
      { tag: "u" },
      { tag: "span[data-underline]" },
      {
        style: "text-decoration",
        consuming: false,
        getAttrs: (style) => ((style as string).includes("underline") ? {} : false),
      },
    ];
  },
  renderHTML({ HTMLAttributes }) {
    return ["span", { ...HTMLAttributes, "data-underline": "true", style: "text-decoration: underline" }, 0];
  },
  addCommands() {
    return { setUnderline: () => trio.set(), toggleUnderline: () => trio.toggle(), unsetUnderline: trio.unset };
  },
});

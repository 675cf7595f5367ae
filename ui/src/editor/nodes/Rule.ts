import { Node, type CommandProps } from "@tiptap/core";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    rule: {
      setRule: () => ReturnType;
    };
  }
}

export const Rule = Node.create({
  name: KIND_NAMES.rule,
  group: "block",
  parseHTML() {
    return [{ tag: "hr" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["hr", HTMLAttributes];
  },
  addCommands() {
    return {
      setRule:
        () =>
        ({ commands }: CommandProps) =>
          commands.insertContent({ type: KIND_NAMES.rule }),
    };
  },
});

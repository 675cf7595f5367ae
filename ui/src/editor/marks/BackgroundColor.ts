import type { CommandProps } from "@tiptap/core";
import { setTrimmedMark } from "../commands/markCommands";
import { KIND_NAMES } from "../kinds";
import { colourMark } from "./Color";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    background_color: {
      setBackgroundColor: (color: string) => ReturnType;
      unsetBackgroundColor: () => ReturnType;
    };
  }
}

export const BackgroundColor = colourMark(KIND_NAMES.background_color, "data-background-color", "background-color").extend({
  addCommands() {
    return {
      setBackgroundColor: (color: string) => setTrimmedMark(KIND_NAMES.background_color, "color", color),
      unsetBackgroundColor:
        () =>
        ({ commands }: CommandProps) =>
          commands.unsetMark(KIND_NAMES.background_color),
    };
  },
});

import type { CommandProps } from "@tiptap/core";

// The set/toggle/unset trio every attribute mark offers, so that marks,
// toolbar and shortcuts share one behaviour.
export function markCommands(name: string) {
  return {
    set:
      (attributes?: Record<string, unknown>) =>
      ({ commands }: CommandProps) =>
        commands.setMark(name, attributes),
    toggle:
      (attributes?: Record<string, unknown>) =>
      ({ commands }: CommandProps) =>
        commands.toggleMark(name, attributes),
    unset:
      () =>
      ({ commands }: CommandProps) =>
        commands.unsetMark(name),
  };
}

// Sets the mark with the trimmed value, or removes it when nothing is left.
export function setTrimmedMark(name: string, key: string, value: string) {
  return ({ commands }: CommandProps) => {
    const trimmed = value.trim();
    return trimmed === "" ? commands.unsetMark(name) : commands.setMark(name, { [key]: trimmed });
  };
}

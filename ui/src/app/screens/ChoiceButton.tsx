import type { ReactNode } from "react";

// One choice of a start-up picker. It reads as a button in every skin (a
// filled face inside a border the eye can find, a hover, a focus ring), and
// the chosen one carries the accent border and ring besides aria-pressed.
export function ChoiceButton({ chosen, onChoose, testId, children }: { chosen: boolean; onChoose: () => void; testId: string; children: ReactNode }) {
  return (
    <button
      type="button"
      data-testid={testId}
      aria-pressed={chosen}
      onClick={onChoose}
      className={`flex items-center gap-2 rounded-lg border px-4 py-3 text-left text-sm font-medium text-ui-text transition-colors cursor-pointer focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-ui-accent ${
        chosen ? "border-ui-accent bg-ui-active ring-1 ring-ui-accent" : "border-ui-muted bg-ui-surface-bright hover:bg-ui-active hover:border-ui-text"
      }`}
    >
      {children}
    </button>
  );
}

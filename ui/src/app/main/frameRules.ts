// The main screen's rules that need no React: the sidebar drag's limits and
// the keyboard shortcuts.

const BAR = 48;

export function candidateWidth(pointerX: number, innerWidth: number): number {
  const limited = Math.min(600, Math.max(200, pointerX - BAR));
  return Math.min(limited, innerWidth - 496);
}

export type ShortcutAction = "settings" | "zoom-in" | "zoom-out" | "zoom-reset" | "save";

function typing(focus: Element | null): boolean {
  if (focus === null) return false;
  const tag = focus.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || (focus as HTMLElement).isContentEditable === true ||
    focus.getAttribute("contenteditable") === "true";
}

export function shortcutAction(
  event: { key: string; code?: string; keyCode?: number; ctrlKey: boolean; metaKey: boolean },
  focus: Element | null,
  mac: boolean = typeof navigator !== "undefined" && navigator.platform.includes("Mac"),
): ShortcutAction | null {
  if (!(mac ? event.metaKey : event.ctrlKey)) return null;
  if (event.key === ",") return "settings";
  // Saving is what a writer does while typing: it stops only at the one-line
  // fields of forms and dialogs.
  if (event.key === "s") return focus?.tagName === "INPUT" ? null : "save";
  if (typing(focus)) return null;
  const { key, code, keyCode } = event;
  if (["=", "+", ";"].includes(key) || ["Equal", "Plus", "Semicolon"].includes(code ?? "") || keyCode === 187) return "zoom-in";
  if (["-", "_"].includes(key) || ["Minus", "NumpadSubtract"].includes(code ?? "") || keyCode === 189) return "zoom-out";
  if (key === "0" || ["Digit0", "Numpad0"].includes(code ?? "") || keyCode === 48) return "zoom-reset";
  return null;
}

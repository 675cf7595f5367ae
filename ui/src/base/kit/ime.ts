import { useCallback, useRef, type KeyboardEvent } from "react";

// Ctrl/Cmd+Enter submits, but never while an input method is composing: the
// Enter that commits a Japanese conversion is not a submit.
export function isComposingKey(event: { isComposing?: boolean; keyCode?: number }, composing: boolean): boolean {
  return composing || event.isComposing === true || event.keyCode === 229;
}

export function isSubmitKey(event: { key: string; ctrlKey: boolean; metaKey: boolean }): boolean {
  return event.key === "Enter" && (event.ctrlKey || event.metaKey);
}

export function useImeSafeSubmit(submit: () => void) {
  const composing = useRef(false);
  const onCompositionStart = useCallback(() => void (composing.current = true), []);
  const onCompositionEnd = useCallback(() => void (composing.current = false), []);
  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if (!isSubmitKey(event)) return;
      if (isComposingKey(event.nativeEvent, composing.current)) return;
      event.preventDefault();
      submit();
    },
    [submit],
  );
  return { onCompositionStart, onCompositionEnd, onKeyDown };
}

export function submitKeyHint(platform: string = navigator.platform): string {
  return platform.includes("Mac") ? "⌘⏎" : "Ctrl+Enter";
}

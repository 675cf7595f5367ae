import { useAtomValue } from "jotai";
import { useCallback, useEffect, useState } from "react";
import type { FsmDefinition } from "../shell/commandTypes";
import { Log } from "../base/logging/logger";
import { appStore } from "../base/state/stores";
import { beforeNavigateCallbackAtom, previousPanelAtom, uiPanelAtom, type BeforeNavigate, type Panel } from "../base/state/atoms";
import { peekFsmStore } from "./fsmStore";

export function useFsmMirror(id: string) {
  const store = peekFsmStore();
  const [state, setState] = useState<string | null>(store?.getState(id) ?? null);
  const [definition, setDefinition] = useState<FsmDefinition | null>(store?.getDefinition(id) ?? null);

  useEffect(() => {
    const target = peekFsmStore();
    if (target === null) return;
    let gone = false;
    let unsubscribe: (() => void) | null = null;
    target
      .start()
      .then(() => {
        if (gone) return;
        setDefinition(target.getDefinition(id));
        unsubscribe = target.subscribe(id, setState);
      })
      .catch((error) => console.error(`Failed to attach FSM mirror for ${id}:`, error));
    return () => {
      gone = true;
      unsubscribe?.();
    };
  }, [id]);

  const sendEvent = useCallback(
    async (event: string) => {
      try {
        await peekFsmStore()?.sendEvent(id, event);
      } catch (error) {
        console.error(`Failed to send event ${event} to FSM ${id}:`, error);
      }
    },
    [id],
  );

  return { state, definition, sendEvent };
}

// Panel navigation: asks the registered guard, then sends GOTO_<PANEL>; the
// visible panel changes only when the core reports the new state.
export async function gotoPanel(panel: Panel): Promise<void> {
  const guard = appStore.get(beforeNavigateCallbackAtom);
  if (guard !== null && !(await guard())) return;
  appStore.set(previousPanelAtom, appStore.get(uiPanelAtom));
  try {
    await peekFsmStore()?.sendEvent("ui_panel", `GOTO_${panel.toUpperCase()}`);
  } catch (error) {
    Log.error("AppInfo", `Failed to navigate to ${panel}: ${error instanceof Error ? error.message : String(error)}`);
  }
}

export function registerBeforeNavigate(guard: BeforeNavigate | null): void {
  // A function handed to a jotai setter would be taken as an updater.
  appStore.set(beforeNavigateCallbackAtom, () => guard);
}

export function usePanelNavigation() {
  const currentPanel = useAtomValue(uiPanelAtom, { store: appStore });
  const previousPanel = useAtomValue(previousPanelAtom, { store: appStore });
  return { currentPanel, previousPanel, goto: gotoPanel, registerBeforeNavigate };
}

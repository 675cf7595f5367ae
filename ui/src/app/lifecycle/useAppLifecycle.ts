import { useEffect, useMemo } from "react";
import { emit, invoke, isInShell, listen } from "../../shell";
import { runBeforeSwitchFlush, runExitSave } from "../../project/save";
import { Log } from "../logging/logger";
import { createExitHandshake } from "./exitHandshake";

// Mounted by the application root for the page's whole life: the close of
// the window and the core's save requests go through it.
export function useAppLifecycle() {
  const handshake = useMemo(
    () =>
      createExitHandshake({
        call: (name) => invoke(name),
        emit: (event, payload) => emit(event, payload),
        runExitSave,
        runBeforeSwitchFlush,
        // The key counter, the writing-rhythm status and the activity
        // provider are asked here once they exist; none vetoes today.
        providers: () => [],
        log: Log,
      }),
    [],
  );
  useEffect(() => {
    if (!isInShell()) return;
    const off = [
      listen("app-exit-requested", () => void handshake.handleExit()),
      listen("trigger-auto-save", () => void handshake.onTriggerAutoSave()),
    ];
    return () => off.forEach((unlisten) => unlisten());
  }, [handshake]);
  return { handleExit: handshake.handleExit };
}

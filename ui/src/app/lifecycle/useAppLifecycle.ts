import { useEffect, useMemo } from "react";
import { emit, invoke, isInShell, listen } from "../../shell";
import { runBeforeSwitchFlush, runExitSave } from "../../project/save";
import { activityProvider, keyProvider, writingEngineProvider } from "../../activity/providers";
import { Log } from "../../base/logging/logger";
import { createExitHandshake } from "./exitHandshake";
import { recentNodes } from "../main/recentNode";

// Mounted by the application root for the page's whole life: the close of
// the window and the core's save requests go through it.
export function useAppLifecycle() {
  const handshake = useMemo(
    () =>
      createExitHandshake({
        call: (name) => invoke(name),
        emit: (event, payload) => emit(event, payload),
        // A save the core asks for also sends the presses still waiting, so
        // that none typed during the exit is left in the page.
        // The chapter open a moment ago is written down as the project's
        // last too, or the next start would open the one before it.
        runExitSave: () => Promise.all([keyProvider.flush(), recentNodes.flush()]).then(runExitSave),
        runBeforeSwitchFlush: () => Promise.all([keyProvider.flush(), recentNodes.flush()]).then(runBeforeSwitchFlush),
        // The rhythm providers never veto; the key counter first sends the
        // presses still waiting, so the exit's last chunk holds them.
        providers: () => [
          () => recentNodes.flush().then(() => true),
          ...[keyProvider, writingEngineProvider, activityProvider].map((p) => () => p.onBeforeExit()),
        ],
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

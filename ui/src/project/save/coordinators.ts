import { atom } from "jotai";
import { labelled, projectStore } from "../../base/state/stores";

// One handler each for the flush before a switch, the save at exit and the
// save shortcut; the text pane installs all three while it is mounted.
export type SaveHandler = () => Promise<void>;

// A handler shared by concurrent callers: while a run is in progress every
// caller gets its promise, so a burst of requests saves once.
function coalescing(onMissing: () => void) {
  let handler: SaveHandler | null = null;
  let running: Promise<void> | null = null;
  return {
    register(next: SaveHandler | null) {
      handler = next;
    },
    run(): Promise<void> {
      if (running) return running;
      if (!handler) {
        onMissing();
        return Promise.resolve();
      }
      const current = handler()
        .finally(() => {
          if (running === current) running = null;
        });
      running = current;
      return current;
    },
  };
}

const beforeSwitch = coalescing(() => undefined);
const exitSave = coalescing(() => console.warn("[exitSaveCoordinator] No exit save handler registered"));

export const registerBeforeSwitchFlush = (handler: SaveHandler | null) => beforeSwitch.register(handler);
export const runBeforeSwitchFlush = (): Promise<void> => beforeSwitch.run();
export const registerExitSaveHandler = (handler: SaveHandler | null) => exitSave.register(handler);
export const runExitSave = (): Promise<void> => exitSave.run();

export const activeSaveShortcutAtom = labelled("activeSaveShortcutAtom", atom<SaveHandler | null>(null));

export function registerSaveShortcut(handler: SaveHandler | null, store = projectStore): void {
  // An atom holding a function must be set through an updater.
  store.set(activeSaveShortcutAtom, () => handler);
}

import type { createStore } from "jotai";
import { Log } from "../logging/logger";
import { hydrateSettingsAtom } from "./settingsAtoms";
import type { AppSettings } from "./settingsStore";

type Store = ReturnType<typeof createStore>;

export interface StoredSettingsDeps {
  load: () => Promise<AppSettings>;
  changeLanguage: (language: AppSettings["language"]) => Promise<unknown>;
  // Whether the file was damaged and set aside, and how the writer is told.
  setAside?: () => Promise<string | null>;
  tellReset?: (setAsideAs: string) => void;
}

// Fills the settings atoms from settings.json before any screen that can save
// them is shown, so a reload never starts from the defaults and writes those
// back. An unreadable file leaves the defaults in place: the screens must
// still come up.
export async function readStoredSettings(store: Store, deps: StoredSettingsDeps): Promise<AppSettings | null> {
  try {
    const settings = await deps.load();
    await store.set(hydrateSettingsAtom, settings);
    await deps.changeLanguage(settings.language);
    // Only a note for the writer: the settings are in place whatever it answers.
    const aside = (await deps.setAside?.().catch(() => null)) ?? null;
    if (aside !== null) {
      Log.warn("ActSaveStoreFailed", `Damaged settings set aside as ${aside}; the defaults are used`);
      deps.tellReset?.(aside);
    }
    return settings;
  } catch (error) {
    Log.error("ActSaveStoreFailed", `Failed to read settings: ${error instanceof Error ? error.message : String(error)}`);
    return null;
  }
}

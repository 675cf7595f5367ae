import type { createStore } from "jotai";
import { Log } from "../logging/logger";
import { hydrateSettingsAtom } from "./settingsAtoms";
import type { AppSettings } from "./settingsStore";

type Store = ReturnType<typeof createStore>;

export interface StoredSettingsDeps {
  load: () => Promise<AppSettings>;
  changeLanguage: (language: AppSettings["language"]) => Promise<unknown>;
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
    return settings;
  } catch (error) {
    Log.error("ActSaveStoreFailed", `Failed to read settings: ${error instanceof Error ? error.message : String(error)}`);
    return null;
  }
}

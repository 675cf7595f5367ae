import { invoke, isInShell } from "../../shell";
import { Log } from "../logging/logger";
import { validateCallPresets, CONTEST_PRESETS } from "./presets";

// The page's own preferences, in "settings.json" of the application data,
// reached through the shell's key-value store. Every field is normalised on
// read; writes run one after another.

export type UiStyle = "flat" | "liquid-glass";
export type IndentTheme = "colorful" | "gradient" | "simple";
export type SettingsLanguage = "ja" | "en";

export interface AppSettings {
  uiStyle: UiStyle;
  indentTheme: IndentTheme;
  language: SettingsLanguage;
  hasSelectedLanguage: boolean;
  hasSelectedSkin: boolean;
  sidebarWidth: number;
  appZoom: number;
  statusBarItems: Record<string, boolean>;
  editorBgOpacity: number;
  selectedCallIds: string[];
  activeCallId: string | null;
}

export const DEFAULT_STATUS_BAR_ITEMS: Readonly<Record<string, boolean>> = Object.freeze({
  keyCount: true,
  saveStatus: true,
  encoding: true,
  version: true,
  zoom: true,
  zenMode: true,
  activityStatus: true,
});

export const DEFAULT_SETTINGS: Readonly<AppSettings> = Object.freeze({
  uiStyle: "flat",
  indentTheme: "colorful",
  language: "ja",
  hasSelectedLanguage: false,
  hasSelectedSkin: false,
  sidebarWidth: 260,
  appZoom: 1,
  statusBarItems: { ...DEFAULT_STATUS_BAR_ITEMS },
  editorBgOpacity: 100,
  selectedCallIds: [],
  activeCallId: null,
});

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 3;

export function clampZoom(value: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, value));
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function inRange(value: unknown, low: number, high: number, fallback: number): number {
  return typeof value === "number" && !Number.isNaN(value) && value >= low && value <= high ? value : fallback;
}

export function normaliseSettings(raw: unknown): AppSettings {
  const defaults: AppSettings = { ...DEFAULT_SETTINGS, statusBarItems: { ...DEFAULT_STATUS_BAR_ITEMS } };
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return defaults;
  const r = raw as Record<string, unknown>;
  const statusBarItems = { ...DEFAULT_STATUS_BAR_ITEMS };
  if (typeof r.statusBarItems === "object" && r.statusBarItems !== null && !Array.isArray(r.statusBarItems)) {
    for (const [id, on] of Object.entries(r.statusBarItems)) if (typeof on === "boolean") statusBarItems[id] = on;
  }
  const known = new Set(validateCallPresets(CONTEST_PRESETS).map((p) => p.id));
  let selectedCallIds: string[] = [];
  if (Array.isArray(r.selectedCallIds)) {
    selectedCallIds = r.selectedCallIds.filter((id): id is string => typeof id === "string" && known.has(id));
  } else if (r.selectedCallIds !== undefined) {
    Log.warn("ActSaveStoreFailed", "selectedCallIds in saved settings is not an array, falling back to empty list");
  }
  const active = r.activeCallId;
  return {
    uiStyle: oneOf(r.uiStyle, ["flat", "liquid-glass"], defaults.uiStyle),
    indentTheme: oneOf(r.indentTheme, ["colorful", "gradient", "simple"], defaults.indentTheme),
    language: oneOf(r.language, ["ja", "en"], defaults.language),
    hasSelectedLanguage: typeof r.hasSelectedLanguage === "boolean" ? r.hasSelectedLanguage : false,
    hasSelectedSkin: typeof r.hasSelectedSkin === "boolean" ? r.hasSelectedSkin : false,
    sidebarWidth: inRange(r.sidebarWidth, 100, 1000, defaults.sidebarWidth),
    appZoom: inRange(r.appZoom, ZOOM_MIN, ZOOM_MAX, defaults.appZoom),
    statusBarItems,
    editorBgOpacity: inRange(r.editorBgOpacity, 0, 100, defaults.editorBgOpacity),
    selectedCallIds,
    activeCallId:
      typeof active === "string" && known.has(active) && selectedCallIds.includes(active) ? active : null,
  };
}

// What the settings travel through: the shell's store, or nothing at all in
// a page without the bridge.
export interface SettingsBackend {
  open(): Promise<void>;
  read(): Promise<unknown>;
  write(settings: AppSettings): Promise<void>;
  // The name the damaged file was set aside under when it was opened, if it was.
  setAside?(): Promise<string | null>;
}

const FILE = "settings.json";

export const shellSettingsBackend: SettingsBackend = {
  open: async () => void (await invoke("plugin:store|load", { path: FILE, autoSave: true })),
  read: () => invoke("plugin:store|get", { path: FILE, key: "settings" }),
  write: async (settings) => {
    await invoke("plugin:store|set", { path: FILE, key: "settings", value: settings });
    await invoke("plugin:store|save", { path: FILE });
  },
  setAside: async () => {
    const name = await invoke<unknown>("plugin:store|set_aside", { path: FILE });
    return typeof name === "string" ? name : null;
  },
};

export function createSettingsStore(backend: SettingsBackend | null) {
  let opened: Promise<void> | null = null;
  let chain: Promise<void> = Promise.resolve();

  const open = () => {
    if (backend === null) return Promise.resolve();
    opened ??= backend.open().catch((error) => {
      opened = null;
      throw error;
    });
    return opened;
  };

  async function load(): Promise<AppSettings> {
    if (backend === null) return normaliseSettings(undefined);
    await open();
    return normaliseSettings(await backend.read());
  }

  function save(partial: Partial<AppSettings>): Promise<void> {
    const write = async () => {
      if (backend === null) return;
      try {
        const current = await load();
        await backend.write({ ...current, ...partial });
      } catch (error) {
        Log.error("ActSaveStoreFailed", `Failed to save settings: ${error instanceof Error ? error.message : String(error)}`);
      }
    };
    const run = chain.then(write);
    chain = run;
    return run;
  }

  // Asked once the store is open: whether the file was damaged and set aside.
  async function setAside(): Promise<string | null> {
    if (backend?.setAside === undefined) return null;
    await open();
    return backend.setAside();
  }

  return { load, save, setAside };
}

const store = createSettingsStore(isInShell() ? shellSettingsBackend : null);

export const loadAppSettings = () => store.load();
export const saveAppSettings = (partial: Partial<AppSettings>) => store.save(partial);
export const settingsSetAside = () => store.setAside();

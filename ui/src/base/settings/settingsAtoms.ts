import { atom } from "jotai";
import { labelled, valueAtom } from "../state/stores";
import {
  DEFAULT_STATUS_BAR_ITEMS,
  loadAppSettings,
  type AppSettings,
  type IndentTheme,
  type SettingsLanguage,
  type UiStyle,
} from "./settingsStore";

// The atoms the stored preferences feed. Until the language screen hydrates
// them they hold these initial values.
export const uiStyleAtom = valueAtom<UiStyle>("uiStyleAtom", "flat");
export const indentThemeAtom = valueAtom<IndentTheme>("indentThemeAtom", "colorful");
export const zoomAtom = valueAtom("zoomAtom", 1);
export const editorBgOpacityAtom = valueAtom("editorBgOpacityAtom", 100);
export const languageAtom = valueAtom<SettingsLanguage>("languageAtom", "ja");
export const sidebarWidthAtom = valueAtom("sidebarWidthAtom", 256);
export const statusBarItemsAtom = valueAtom<Record<string, boolean>>("statusBarItemsAtom", {
  ...DEFAULT_STATUS_BAR_ITEMS,
});
export const selectedCallIdsAtom = valueAtom<string[]>("selectedCallIdsAtom", []);
export const activeCallIdAtom = valueAtom<string | null>("activeCallIdAtom", null);

export const setZoomAtom = labelled(
  "setZoomAtom",
  atom(null, (_get, set, value: number | ((old: number) => number)) => set(zoomAtom, value)),
);
export const setSidebarWidthAtom = labelled(
  "setSidebarWidthAtom",
  atom(null, (_get, set, width: number) => set(sidebarWidthAtom, width)),
);

export const hydrateSettingsAtom = labelled(
  "hydrateSettingsAtom",
  atom(null, async (_get, set, given?: Partial<AppSettings>) => {
    const s = given ?? (await loadAppSettings());
    if (s.uiStyle !== undefined) set(uiStyleAtom, s.uiStyle);
    if (s.indentTheme !== undefined) set(indentThemeAtom, s.indentTheme);
    if (s.language !== undefined) set(languageAtom, s.language);
    if (s.sidebarWidth !== undefined) set(sidebarWidthAtom, s.sidebarWidth);
    if (s.appZoom !== undefined) set(zoomAtom, s.appZoom);
    if (s.statusBarItems !== undefined) set(statusBarItemsAtom, s.statusBarItems);
    if (s.editorBgOpacity !== undefined) set(editorBgOpacityAtom, s.editorBgOpacity);
    if ("selectedCallIds" in s && s.selectedCallIds !== undefined) set(selectedCallIdsAtom, s.selectedCallIds);
    set(activeCallIdAtom, s.activeCallId ?? null);
  }),
);

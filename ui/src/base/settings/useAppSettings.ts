import { useAtom } from "jotai";
import { useCallback } from "react";
import { clampZoom, saveAppSettings, type IndentTheme, type SettingsLanguage, type UiStyle } from "./settingsStore";
import {
  activeCallIdAtom,
  editorBgOpacityAtom,
  indentThemeAtom,
  languageAtom,
  selectedCallIdsAtom,
  sidebarWidthAtom,
  statusBarItemsAtom,
  uiStyleAtom,
  zoomAtom,
} from "./settingsAtoms";

export function applyZoom(factor: number): void {
  document.documentElement.style.setProperty("--app-zoom", String(factor));
}

export function applyEditorBgOpacity(percent: number): void {
  document.documentElement.style.setProperty("--editor-bg-opacity", String(percent / 100));
}

// The only way components read and change preferences: each update sets its
// atom, then queues a write of the one changed field.
export function useAppSettings() {
  const [uiStyle, setUiStyleValue] = useAtom(uiStyleAtom);
  const [indentTheme, setIndentThemeValue] = useAtom(indentThemeAtom);
  const [language, setLanguageValue] = useAtom(languageAtom);
  const [zoom, setZoomValue] = useAtom(zoomAtom);
  const [statusBarItems, setStatusBarItems] = useAtom(statusBarItemsAtom);
  const [editorBgOpacity, setEditorBgOpacityValue] = useAtom(editorBgOpacityAtom);
  const [sidebarWidth, setSidebarWidthValue] = useAtom(sidebarWidthAtom);
  const [selectedCallIds, setSelectedCallIdsValue] = useAtom(selectedCallIdsAtom);
  const [activeCallId, setActiveCallIdValue] = useAtom(activeCallIdAtom);

  const setUiStyle = useCallback(
    (value: UiStyle) => (setUiStyleValue(value), saveAppSettings({ uiStyle: value })),
    [setUiStyleValue],
  );
  const setIndentTheme = useCallback(
    (value: IndentTheme) => (setIndentThemeValue(value), saveAppSettings({ indentTheme: value })),
    [setIndentThemeValue],
  );
  const setLanguage = useCallback(
    (value: SettingsLanguage) => (setLanguageValue(value), saveAppSettings({ language: value })),
    [setLanguageValue],
  );
  const setZoom = useCallback(
    (value: number | ((old: number) => number)) => {
      const next = clampZoom(typeof value === "function" ? value(zoom) : value);
      setZoomValue(next);
      applyZoom(next);
      return saveAppSettings({ appZoom: next });
    },
    [zoom, setZoomValue],
  );
  const toggleStatusBarItem = useCallback(
    (id: string) => {
      const next = { ...statusBarItems, [id]: !statusBarItems[id] };
      setStatusBarItems(next);
      return saveAppSettings({ statusBarItems: next });
    },
    [statusBarItems, setStatusBarItems],
  );
  const setEditorBgOpacity = useCallback(
    (percent: number) => {
      setEditorBgOpacityValue(percent);
      applyEditorBgOpacity(percent);
      return saveAppSettings({ editorBgOpacity: percent });
    },
    [setEditorBgOpacityValue],
  );
  const setSidebarWidth = useCallback(
    (width: number) => (setSidebarWidthValue(width), saveAppSettings({ sidebarWidth: width })),
    [setSidebarWidthValue],
  );
  const setSelectedCallIds = useCallback(
    (ids: string[]) => (setSelectedCallIdsValue(ids), saveAppSettings({ selectedCallIds: ids })),
    [setSelectedCallIdsValue],
  );
  const setActiveCallId = useCallback(
    (id: string | null) => (setActiveCallIdValue(id), saveAppSettings({ activeCallId: id })),
    [setActiveCallIdValue],
  );

  return {
    uiStyle,
    setUiStyle,
    indentTheme,
    setIndentTheme,
    language,
    setLanguage,
    zoom,
    setZoom,
    statusBarItems,
    toggleStatusBarItem,
    editorBgOpacity,
    setEditorBgOpacity,
    sidebarWidth,
    setSidebarWidth,
    selectedCallIds,
    setSelectedCallIds,
    activeCallId,
    setActiveCallId,
  };
}

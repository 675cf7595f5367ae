import { createStore } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { languageAtom, sidebarWidthAtom, uiStyleAtom, zoomAtom } from "./settingsAtoms";
import { normaliseSettings } from "./settingsStore";
import { readStoredSettings } from "./storedSettings";

describe("reading the stored settings at start", () => {
  it("fills the atoms and the language from the file", async () => {
    const store = createStore();
    const changeLanguage = vi.fn(async () => undefined);
    const stored = normaliseSettings({ language: "en", uiStyle: "liquid-glass", appZoom: 1.3, sidebarWidth: 320 });
    await readStoredSettings(store, { load: async () => stored, changeLanguage });
    expect([store.get(languageAtom), store.get(uiStyleAtom), store.get(zoomAtom), store.get(sidebarWidthAtom)]).toEqual([
      "en",
      "liquid-glass",
      1.3,
      320,
    ]);
    expect(changeLanguage).toHaveBeenCalledWith("en");
  });

  it("keeps the defaults and answers null when the file cannot be read", async () => {
    const store = createStore();
    const changeLanguage = vi.fn(async () => undefined);
    const answer = await readStoredSettings(store, {
      load: async () => Promise.reject(new Error("store unavailable")),
      changeLanguage,
    });
    expect(answer).toBeNull();
    expect(store.get(zoomAtom)).toBe(1);
    expect(changeLanguage).not.toHaveBeenCalled();
  });

  it("tells the writer once when the damaged file was set aside, and never when it was sound", async () => {
    for (const [aside, told] of [["settings.json.bad-20261217_081500", 1], [null, 0]] as const) {
      const tellReset = vi.fn();
      const answer = await readStoredSettings(createStore(), {
        load: async () => normaliseSettings(undefined),
        changeLanguage: async () => undefined,
        setAside: async () => aside,
        tellReset,
      });
      expect(answer?.language).toBe("ja");
      expect(tellReset).toHaveBeenCalledTimes(told);
      if (aside !== null) expect(tellReset).toHaveBeenCalledWith(aside);
    }
  });
});

import { createStore } from "jotai";
import { describe, expect, it } from "vitest";
import { activeCallIdAtom, hydrateSettingsAtom, languageAtom, selectedCallIdsAtom, sidebarWidthAtom, zoomAtom } from "./settingsAtoms";
import { normaliseSettings } from "./settingsStore";

describe("hydrating the settings atoms", () => {
  it("starts from the initial values and takes the stored ones", async () => {
    const store = createStore();
    expect(store.get(sidebarWidthAtom)).toBe(256);
    await store.set(hydrateSettingsAtom, normaliseSettings({ language: "en", appZoom: 1.5, selectedCallIds: ["call_a"], activeCallId: "call_a" }));
    expect(store.get(languageAtom)).toBe("en");
    expect(store.get(zoomAtom)).toBe(1.5);
    expect(store.get(sidebarWidthAtom)).toBe(260);
    expect(store.get(selectedCallIdsAtom)).toEqual(["call_a"]);
    expect(store.get(activeCallIdAtom)).toBe("call_a");
  });

  it("keeps the contest selection when the object does not carry it, and clears the active id", async () => {
    const store = createStore();
    store.set(selectedCallIdsAtom, ["call_b"]);
    store.set(activeCallIdAtom, "call_b");
    await store.set(hydrateSettingsAtom, { language: "ja" });
    expect(store.get(selectedCallIdsAtom)).toEqual(["call_b"]);
    expect(store.get(activeCallIdAtom)).toBeNull();
  });
});

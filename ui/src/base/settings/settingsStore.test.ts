import { describe, expect, it, vi } from "vitest";
import { clampZoom, createSettingsStore, DEFAULT_SETTINGS, normaliseSettings, type AppSettings } from "./settingsStore";
import { validateCallPresets, CONTEST_PRESETS } from "./presets";

const defaults = normaliseSettings(undefined);

describe("normaliseSettings", () => {
  it.each([
    ["no value", undefined],
    ["a text", "settings"],
    ["a list", [1, 2]],
  ])("reads %s as the defaults", (_name, raw) => expect(normaliseSettings(raw)).toEqual(DEFAULT_SETTINGS));

  it.each([
    ["sidebarWidth", 99, 260],
    ["sidebarWidth", 1001, 260],
    ["sidebarWidth", 100, 100],
    ["sidebarWidth", Number.NaN, 260],
    ["appZoom", 0.4, 1],
    ["appZoom", 3.1, 1],
    ["appZoom", 3, 3],
    ["editorBgOpacity", -1, 100],
    ["editorBgOpacity", 101, 100],
    ["editorBgOpacity", 0, 0],
    ["editorBgOpacity", "50", 100],
    ["uiStyle", "glass", "flat"],
    ["uiStyle", "liquid-glass", "liquid-glass"],
    ["indentTheme", "simple", "simple"],
    ["indentTheme", "none", "colorful"],
    ["language", "fr", "ja"],
    ["hasSelectedLanguage", "yes", false],
  ])("%s %j reads as %j", (field, stored, read) => {
    expect(normaliseSettings({ [field]: stored })[field as keyof AppSettings]).toEqual(read);
  });

  it("keeps boolean status-bar entries, also unknown ones", () => {
    const read = normaliseSettings({ statusBarItems: { zoom: false, custom: true, encoding: "no" } });
    expect(read.statusBarItems).toEqual({ ...defaults.statusBarItems, zoom: false, custom: true });
  });

  it("keeps only known contest ids and an active id that is selected", () => {
    expect(normaliseSettings({ selectedCallIds: ["call_b", "nope", 3], activeCallId: "call_a" })).toMatchObject({
      selectedCallIds: ["call_b"],
      activeCallId: null,
    });
    expect(normaliseSettings({ selectedCallIds: ["call_b"], activeCallId: "call_b" }).activeCallId).toBe("call_b");
    expect(normaliseSettings({ selectedCallIds: "call_b" }).selectedCallIds).toEqual([]);
  });
});

describe("the write chain", () => {
  function memory(initial: unknown = undefined, failFirst = false) {
    let file: unknown = initial;
    let failures = failFirst ? 1 : 0;
    return {
      backend: {
        open: vi.fn(async () => undefined),
        read: async () => structuredClone(file),
        write: async (s: AppSettings) => {
          await new Promise((r) => setTimeout(r, 0));
          if (failures-- > 0) throw new Error("disk full");
          file = structuredClone(s);
        },
      },
      file: () => file as Record<string, unknown>,
    };
  }

  it("lands two updates issued at once and drops fields the table does not name", async () => {
    const m = memory({ stray: 1, sidebarWidth: 300 });
    const store = createSettingsStore(m.backend);
    await Promise.all([store.save({ language: "en" }), store.save({ uiStyle: "liquid-glass" })]);
    expect(m.file()).toMatchObject({ language: "en", uiStyle: "liquid-glass", sidebarWidth: 300 });
    expect(m.file()).not.toHaveProperty("stray");
    expect(Object.keys(m.file())).toHaveLength(11);
    expect(m.backend.open).toHaveBeenCalledTimes(1);
  });

  it("logs a failed write and goes on with the next", async () => {
    const m = memory(undefined, true);
    const store = createSettingsStore(m.backend);
    await expect(store.save({ appZoom: 2 })).resolves.toBeUndefined();
    await store.save({ indentTheme: "simple" });
    expect(m.file()).toMatchObject({ indentTheme: "simple", appZoom: 1 });
  });

  it("gives the defaults and writes nothing without the shell", async () => {
    const store = createSettingsStore(null);
    expect(await store.load()).toEqual(DEFAULT_SETTINGS);
    await store.save({ language: "en" });
    expect(await store.load()).toEqual(DEFAULT_SETTINGS);
  });
});

describe("clamping and presets", () => {
  it.each([
    [5, 3],
    [0.1, 0.5],
    [1.3, 1.3],
  ])("zoom %d is clamped to %d", (given, applied) => expect(clampZoom(given)).toBe(applied));

  it("keeps the valid presets in order", () => {
    const bad = [{ ...CONTEST_PRESETS[0], id: "" }, { ...CONTEST_PRESETS[1], charsPerLine: 0 }, { ...CONTEST_PRESETS[2], maxPages: -1 }, null, "x"];
    expect(validateCallPresets([CONTEST_PRESETS[2], ...bad, CONTEST_PRESETS[0]]).map((p) => p.id)).toEqual(["call_c", "call_a"]);
    expect(validateCallPresets({ length: 1 })).toEqual([]);
  });
});

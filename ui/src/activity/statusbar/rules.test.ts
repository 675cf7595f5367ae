import { describe, expect, it } from "vitest";
import { activityLabelKey, formatCount, isShown, localDay, shownKeyCount, zenShortcut, zoomLabel } from "./rules";

describe("status bar rules", () => {
  it.each([
    [120, 300, 300],
    [320, 300, 320],
    [0, 0, 0],
  ])("live %i and stored %i show %i", (live, stored, shown) => expect(shownKeyCount(live, stored)).toBe(shown));

  it.each([
    [1234567, "ja", "1,234,567"],
    [1234567, "de", "1.234.567"],
    [1234, "en", "1,234"],
    [0, "ja", "0"],
  ])("%i in %s reads %s, again the same", (count, language, text) => {
    expect(formatCount(count, language)).toBe(text);
    expect(formatCount(count, language)).toBe(text);
  });

  it.each([
    [1.5, "150%"],
    [1, "100%"],
    [0.904, "90%"],
  ])("zoom %d reads %s", (zoom, text) => expect(zoomLabel(zoom)).toBe(text));

  it.each([
    ["macos", "", "⌘+⌥+Z"],
    ["linux", "MacIntel", "Ctrl+Alt+Z"],
    [null, "MacIntel", "⌘+⌥+Z"],
    [null, "Linux x86_64", "Ctrl+Alt+Z"],
  ] as const)("os %s / platform %s → %s", (os, platform, label) => expect(zenShortcut(os, platform)).toBe(label));

  it.each([
    ["Flow", false, "analytics.activity.l1_status.Searching"],
    ["Flow", true, "analytics.activity.l1_status.Flow"],
    ["Stress", true, "analytics.activity.l1_status.Stress"],
  ] as const)("state %s calibrated %s → %s", (d1, calibrated, key) => expect(activityLabelKey(d1, calibrated)).toBe(key));

  it("hides only items switched off", () => {
    expect(isShown({ zoom: false }, "zoom")).toBe(false);
    expect(isShown({}, "zoom")).toBe(true);
  });

  it("today's range runs from local midnight to its last millisecond", () => {
    const [from, to] = localDay(new Date(2025, 2, 7, 15, 30));
    expect(new Date(from)).toEqual(new Date(2025, 2, 7));
    expect(to - from).toBe(86_400_000 - 1);
  });
});

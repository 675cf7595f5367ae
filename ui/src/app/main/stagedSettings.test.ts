import { describe, expect, it } from "vitest";
import { followOutsideChanges } from "./stagedSettings";

describe("the settings panel's staged values when a setting changes elsewhere", () => {
  const before = { zoom: 1.2, language: "en" };
  it.each([
    ["an unedited value follows", { zoom: 1.2, language: "en" }, { zoom: 1, language: "en" }, { zoom: 1, language: "en" }],
    ["an edited value stays", { zoom: 1.5, language: "en" }, { zoom: 1, language: "en" }, { zoom: 1.5, language: "en" }],
    ["other edits are kept", { zoom: 1.2, language: "ja" }, { zoom: 1, language: "en" }, { zoom: 1, language: "ja" }],
  ])("%s", (_case, staged, now, wanted) => expect(followOutsideChanges(staged, before, now)).toEqual(wanted));

  it("answers the same object when nothing changed", () => {
    const staged = { zoom: 1.2, language: "en" };
    expect(followOutsideChanges(staged, before, { ...before })).toBe(staged);
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { candidateWidth, shortcutAction } from "./frameRules";
import { matchingCategories, sameSelection, sortPresets } from "./settingsSearch";
import { CONTEST_PRESETS } from "../../base/settings/presets";
import { i18n } from "../../base/i18n";
import { repositoryLink } from "./CreditsDialog";

describe("the sidebar drag", () => {
  it.each([
    [1000, 1000, 504],
    [0, 1000, 200],
    [400, 1400, 352],
    [900, 1400, 600],
  ])("pointer at %d in a %d-pixel window gives %d", (x, width, got) => expect(candidateWidth(x, width)).toBe(got));
});

describe("shortcuts", () => {
  const input = document.createElement("input");
  const editable = document.createElement("div");
  editable.setAttribute("contenteditable", "true");
  const button = document.createElement("button");
  const ctrl = (key: string, extra: object = {}) => ({ key, ctrlKey: true, metaKey: false, ...extra });
  it.each([
    [ctrl(","), input, "settings"],
    [ctrl("="), button, "zoom-in"],
    [ctrl("x", { code: "Equal" }), button, "zoom-in"],
    [ctrl("="), input, null],
    [ctrl("="), editable, null],
    [ctrl("_"), null, "zoom-out"],
    [ctrl("x", { keyCode: 189 }), null, "zoom-out"],
    [ctrl("0"), button, "zoom-reset"],
    [ctrl("s"), button, "save"],
    [ctrl("s"), input, null],
    [ctrl("s"), editable, "save"],
    [ctrl("s"), document.createElement("textarea"), "save"],
    [{ key: "=", ctrlKey: false, metaKey: false }, button, null],
  ])("%j on %s gives %s", (event, focus, action) => expect(shortcutAction(event, focus, false)).toBe(action));

  it("takes Cmd on macOS", () => {
    expect(shortcutAction({ key: ",", ctrlKey: false, metaKey: true }, null, true)).toBe("settings");
    expect(shortcutAction({ key: ",", ctrlKey: true, metaKey: false }, null, true)).toBeNull();
  });
});

describe("the settings panel's rules", () => {
  it("finds categories by their terms in the current language", async () => {
    await i18n.changeLanguage("en");
    expect(matchingCategories("ZOOM", i18n.t)).toEqual(["accessibility"]);
    expect(matchingCategories("公募", i18n.t)).toEqual(["call"]);
    expect(matchingCategories("liquid", i18n.t)).toEqual(["theme"]);
    expect(matchingCategories("nothing like it", i18n.t)).toEqual([]);
    await i18n.changeLanguage("ja");
  });

  it.each([
    ["deadline", "desc", ["call_c", "call_a", "call_b"]],
    ["maxPages", "asc", ["call_b", "call_a", "call_c"]],
    ["updatedAt", "asc", ["call_c", "call_b", "call_a"]],
  ] as const)("sorts presets by %s %s", (field, dir, ids) => {
    expect(sortPresets(CONTEST_PRESETS, field, dir).map((p) => p.id)).toEqual(ids);
  });

  it("counts a selection as unchanged whatever its order", () => {
    expect(sameSelection(["a", "b"], ["b", "a"])).toBe(true);
    expect(sameSelection(["a"], ["a", "b"])).toBe(false);
  });

  it.each([
    ["git+https://github.com/x/y.git", "https://github.com/x/y"],
    ["https://example.org/z", "https://example.org/z"],
    ["Unknown", null],
    ["", null],
  ])("links the repository %j to %j", (given, link) => expect(repositoryLink(given)).toBe(link));
});

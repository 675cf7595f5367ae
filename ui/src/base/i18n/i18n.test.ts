// @vitest-environment jsdom
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { addTexts, dictionaries, i18n, keysOf, textClashes } from "./index";

const ja = keysOf(dictionaries.ja);
const en = keysOf(dictionaries.en);
const lookup = (dict: object, key: string) =>
  key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], dict) as string;

// Texts that read the same in both languages on purpose: the language names,
// the Japanese manuscript units (also in the status bar's page count) and the landing screen's Japanese tagline.
const sameInBoth = new Set([
  "editor.tagline_first",
  "editor.tagline_second",
  "settings.startup.language_select.japanese",
  "settings.calls.unit_chars",
  "settings.calls.unit_lines",
  "settings.calls.unit_pages",
  "statusbar.calls.pages_format",
  "statusbar.calls.preset_format",
  "demo.language",
]);
// The export's ruby notations are shown in their own characters.
const showsNotation = (key: string) => key.startsWith("convert.ruby_style_");
const japanese = /[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]/;
const placeholders = (text: string) => [...text.matchAll(/{{\s*(\w+)\s*}}/g)].map((m) => m[1]).sort();

describe("the dictionaries", () => {
  it("hold the same keys", () => {
    expect(en.filter((k) => !ja.includes(k))).toEqual([]);
    expect(ja.filter((k) => !en.includes(k))).toEqual([]);
  });

  it("let no area replace a text it did not write", () => {
    expect(textClashes).toEqual([]);
  });

  it("leave no Japanese text in the English dictionary", () => {
    expect(en.filter((k) => !sameInBoth.has(k) && !showsNotation(k) && japanese.test(lookup(dictionaries.en, k)))).toEqual([]);
  });

  it("give every text its placeholders in both languages", () => {
    expect(ja.filter((k) => placeholders(lookup(dictionaries.ja, k)).join() !== placeholders(lookup(dictionaries.en, k)).join())).toEqual([]);
  });

  it("fall back to Japanese, then to the call's default", async () => {
    await i18n.changeLanguage("en");
    expect(document.documentElement.lang).toBe("en");
    expect(i18n.t("common.save")).toBe("Save");
    expect(i18n.t("common.not_a_text", "はい")).toBe("はい");
    expect(i18n.t("common.yes")).toBe("Yes");
    expect(i18n.t("no.such.key")).toBe("no.such.key");
    await i18n.changeLanguage("ja");
    expect(document.documentElement.lang).toBe("ja");
    expect(i18n.t("updater.failed_msg", { error: "<b>x</b>" })).toBe("アップデートの確認に失敗しました:\n<b>x</b>");
  });
});

// The window's web view formats a bare toLocaleString() after the system's
// locale, often none at all: "128000" where the browser shows "128,000".
describe("numbers and dates", () => {
  // The suite runs from the page's folder.
  const src = join(process.cwd(), "src");
  const sources = (readdirSync(src, { recursive: true }) as string[]).filter((f) => /\.tsx?$/.test(f) && !/\.test\.tsx?$/.test(f));
  it("are formatted in the interface's language, never the system's", () => {
    const bare = sources.filter((file) => /\.toLocale(?:Date|Time)?String\(\)/.test(readFileSync(join(src, file), "utf8")));
    expect(bare).toEqual([]);
  });
});

describe("handing the areas' texts over", () => {
  it("takes an area handed over again as already there, and a new one's clash as a clash", () => {
    const area = { ja: { zz_test: { word: "語" } }, en: { zz_test: { word: "word" } } };
    const before = textClashes.length;
    addTexts(area);
    addTexts(area);
    expect(textClashes.length).toBe(before);
    expect(i18n.t("zz_test.word")).toBe("語");
    addTexts({ ja: { zz_test: { word: "別" } }, en: { zz_test: { word: "other" } } });
    expect(textClashes.slice(before)).toEqual(["zz_test.word", "zz_test.word"]);
    textClashes.length = before;
  });
});

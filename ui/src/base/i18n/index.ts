import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { en } from "./en";
import { ja } from "./ja";
import { mergeTexts, type Dictionary, type TextTree } from "./shape";

// The page's translations: Japanese first and the fall-back, English second.
// Inserted values are never markup: React escapes every text it renders.

export type { Dictionary };
export type Language = "ja" | "en";
export type AreaTexts = Record<Language, TextTree>;

// The common dictionary, and the areas' texts once the application has laid
// them over it (addTexts).
export const dictionaries: Record<Language, TextTree> = { ja, en };

export const textClashes: string[] = [];

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: { ja: { translation: dictionaries.ja }, en: { translation: dictionaries.en } },
  lng: "ja",
  fallbackLng: "ja",
  defaultNS: "translation",
  ns: ["translation"],
  interpolation: { escapeValue: false },
  initAsync: false,
  returnNull: false,
});

// Each area keeps its own texts beside its code; the application hands them
// over here, once, before anything is shown (the foundation knows no area).
// An area handed over again is already there, not a clash: the page's test
// runner keeps this module between files but runs the hand-over for each.
const added = new WeakSet<AreaTexts>();

export function addTexts(...given: AreaTexts[]): void {
  const areas = given.filter((area) => !added.has(area));
  areas.forEach((area) => added.add(area));
  for (const language of ["ja", "en"] as const) {
    dictionaries[language] = areas.reduce((all, area) => mergeTexts(all, area[language], textClashes), dictionaries[language]);
    // Whole, not deep: a deep merge would write the areas' texts into the
    // common dictionary's own objects.
    i18n.addResourceBundle(language, "translation", dictionaries[language], false, true);
  }
}

function applyLang(language: string | undefined): void {
  if (typeof document !== "undefined") document.documentElement.lang = language || "ja";
}

applyLang(i18n.language);
i18n.on("languageChanged", applyLang);

export function changeLanguage(language: Language): Promise<unknown> {
  return i18n.changeLanguage(language);
}

// Every key of a dictionary as a dotted path.
export function keysOf(dictionary: object, prefix = ""): string[] {
  return Object.entries(dictionary).flatMap(([key, value]) =>
    typeof value === "string" ? [prefix + key] : keysOf(value as object, `${prefix}${key}.`),
  );
}

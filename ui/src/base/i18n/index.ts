import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import * as activity from "../../activity/texts";
import * as assets from "../../assets/texts";
import * as binder from "../../binder/texts";
import * as drawers from "../../drawers/texts";
import * as tools from "../../editor/tools/texts";
import * as exportPlans from "../../export/texts";
import * as project from "../../project/texts";
import { en } from "./en";
import { ja } from "./ja";
import { mergeTexts, type Shape, type TextTree } from "./shape";

// The page's translations: Japanese first and the fall-back, English second.
// Inserted values are never markup: React escapes every text it renders.

export type Dictionary = Shape<typeof ja>;
export type Language = "ja" | "en";

// Each area keeps its own texts beside its code; they are laid over the
// common dictionary here, once.
const areas: { ja: TextTree; en: TextTree }[] = [binder, tools, assets, activity, exportPlans, drawers, project];

export const textClashes: string[] = [];

function build(language: Language, common: TextTree): TextTree {
  return areas.reduce((all, area) => mergeTexts(all, area[language], textClashes), common);
}

export const dictionaries: Record<Language, TextTree> = { ja: build("ja", ja), en: build("en", en) };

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

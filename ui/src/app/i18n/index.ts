import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { en } from "./en";
import { ja } from "./ja";

// The page's translations: Japanese first and the fall-back, English second.
// Inserted values are never markup: React escapes every text it renders.

type Shape<T> = { [K in keyof T]: T[K] extends string ? string : Shape<T[K]> };
export type Dictionary = Shape<typeof ja>;
export type Language = "ja" | "en";

export const dictionaries: Record<Language, Dictionary> = { ja, en };

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: { ja: { translation: ja }, en: { translation: en } },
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

import type { TFunction } from "i18next";
import { SkinCatalogue } from "../../base/settings/skins";

export type Category = "language" | "theme" | "accessibility" | "call";
export const categories: Category[] = ["language", "theme", "accessibility", "call"];

// The texts a category is found by, in the current language.
export function searchTerms(category: Category, t: TFunction): string[] {
  switch (category) {
    case "language":
      return [t("settings.language"), t("settings.category_language"), "english", "日本語"];
    case "theme":
      return [
        t("settings.ui_style_theme"),
        t("settings.category_theme"),
        t("settings.indent_theme"),
        t("settings.indent_themes.colorful"),
        t("settings.indent_themes.gradient"),
        t("settings.indent_themes.simple"),
        t("settings.editor_bg_opacity"),
        ...SkinCatalogue.map((skin) => t(`settings.ui_style_themes.${skin.id}`)),
      ];
    case "accessibility":
      return [t("settings.accessibility"), t("settings.category_accessibility"), t("settings.zoom")];
    case "call":
      return [t("settings.category_call"), t("settings.calls.title"), "contest", "preset", "call", "公募"];
  }
}

export function matchingCategories(search: string, t: TFunction): Category[] {
  const needle = search.toLowerCase();
  return categories.filter((c) => searchTerms(c, t).some((term) => term.toLowerCase().includes(needle)));
}

export type SortField = "maxCharacters" | "maxPages" | "deadline" | "updatedAt";

export function sortPresets<T extends Record<SortField, string | number>>(list: readonly T[], field: SortField, dir: "asc" | "desc"): T[] {
  const sign = dir === "asc" ? 1 : -1;
  return [...list].sort((a, b) => {
    const x = a[field];
    const y = b[field];
    if (typeof x === "string" && typeof y === "string") return sign * x.localeCompare(y);
    if (typeof x === "number" && typeof y === "number") return sign * (x - y);
    return 0;
  });
}

export function sameSelection(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id) => b.includes(id));
}

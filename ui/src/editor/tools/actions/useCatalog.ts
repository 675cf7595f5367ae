import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Log } from "../../../base/logging/logger";
import { invoke } from "../../../shell";
import type { Catalog } from "./catalog";

const cache = new Map<string, Promise<Catalog | null>>();

export const catalogLocale = (language: string) => (language.startsWith("en") ? "en" : "ja");

function fetchCatalog(locale: string): Promise<Catalog | null> {
  let pending = cache.get(locale);
  if (pending === undefined) {
    pending = invoke<Catalog>("get_editor_action_catalog", { locale }).catch((error: unknown) => {
      Log.warn("AppInfo", `[EditorActions] failed to load catalog: ${error instanceof Error ? error.message : String(error)}`);
      cache.delete(locale);
      return null;
    });
    cache.set(locale, pending);
  }
  return pending;
}

// The core's action catalogue in the interface language; null until it
// arrived, and when it could not be had (the surfaces then show nothing).
export function useCatalog(): Catalog | null {
  const { i18n } = useTranslation();
  const locale = catalogLocale(i18n.language);
  const [catalog, setCatalog] = useState<Catalog | null>(null);
  useEffect(() => {
    let live = true;
    void fetchCatalog(locale).then((value) => live && setCatalog(value));
    return () => void (live = false);
  }, [locale]);
  return catalog;
}

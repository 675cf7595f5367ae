import { useSetAtom } from "jotai";
import { Accessibility, Globe, Package, Palette, Search, Settings, Trophy, X, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { gotoPanel, registerBeforeNavigate, usePanelNavigation } from "../../project/useFsmMirror";
import { changeLanguage, type Language } from "../../base/i18n";
import { NativeDialogs } from "../../base/kit/nativeDialogs";
import { CONTEST_PRESETS } from "../../base/settings/presets";
import { clampZoom, type IndentTheme, type UiStyle } from "../../base/settings/settingsStore";
import { SkinCatalogue, sortedSkins } from "../../base/settings/skins";
import { applyEditorBgOpacity, useAppSettings } from "../../base/settings/useAppSettings";
import { creditsOpenAtom } from "./creditsAtom";
import { followOutsideChanges } from "./stagedSettings";
import { categories, matchingCategories, sameSelection, sortPresets, type Category, type SortField } from "./settingsSearch";

const icons: Record<Category, LucideIcon> = { language: Globe, theme: Palette, accessibility: Accessibility, call: Trophy };
const labels: Record<Category, string> = {
  language: "settings.category_language",
  theme: "settings.category_theme",
  accessibility: "settings.category_accessibility",
  call: "settings.category_call",
};
const indentThemes: IndentTheme[] = ["colorful", "gradient", "simple"];
const bars = ["#f87171", "#fbbf24", "#34d399"];

export function SettingsPanel() {
  const { t, i18n } = useTranslation();
  const openCredits = useSetAtom(creditsOpenAtom);
  const settings = useAppSettings();
  const { previousPanel } = usePanelNavigation();
  const current = {
    indentTheme: settings.indentTheme,
    zoom: settings.zoom,
    uiStyle: settings.uiStyle,
    editorBgOpacity: settings.editorBgOpacity,
    selectedCallIds: settings.selectedCallIds,
    language: (i18n.language === "en" ? "en" : "ja") as Language,
  };
  const [staged, setStaged] = useState(current);
  const seen = useRef(current);
  const currentKey = JSON.stringify(current);
  useEffect(() => {
    const before = seen.current;
    seen.current = current;
    setStaged((s) => followOutsideChanges(s, before, current));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentKey]);
  const [category, setCategory] = useState<Category>("language");
  const [search, setSearch] = useState("");
  const [sortField, setSortField] = useState<SortField>("deadline");
  const [sortDir, setSortDir] = useState<"asc" | "desc">("asc");

  const dirty =
    staged.indentTheme !== current.indentTheme ||
    staged.zoom !== current.zoom ||
    staged.uiStyle !== current.uiStyle ||
    staged.editorBgOpacity !== current.editorBgOpacity ||
    staged.language !== current.language ||
    !sameSelection(staged.selectedCallIds, current.selectedCallIds);

  const save = useCallback(async () => {
    const s = staged;
    void settings.setIndentTheme(s.indentTheme);
    void settings.setZoom(clampZoom(s.zoom));
    void settings.setUiStyle(s.uiStyle);
    void settings.setLanguage(s.language);
    void settings.setEditorBgOpacity(s.editorBgOpacity);
    await changeLanguage(s.language);
    await settings.setSelectedCallIds(s.selectedCallIds);
  }, [staged, settings]);

  const state = useRef({ dirty, save, t });
  state.current = { dirty, save, t };

  useEffect(() => {
    registerBeforeNavigate(async () => {
      const { dirty, save, t } = state.current;
      if (!dirty) return true;
      const yes = await NativeDialogs.ask(t("settings.unsaved_changes_confirm"), {
        title: t("settings.unsaved_changes"),
        kind: "warning",
        okLabel: t("common.save"),
        cancelLabel: t("common.cancel"),
      }).catch(() => false);
      if (!yes) return false;
      await save();
      return true;
    });
    return () => registerBeforeNavigate(null);
  }, []);

  const discard = () => {
    setStaged(current);
    applyEditorBgOpacity(settings.editorBgOpacity);
  };

  const shown = search === "" ? [category] : matchingCategories(search, t);
  const stage = (patch: Partial<typeof staged>) => setStaged((s) => ({ ...s, ...patch }));

  const section = (c: Category) => {
    const Icon = icons[c];
    return (
      <section key={c} data-testid={`settings-section-${c}`} className="mb-10">
        <h2 className="flex items-center gap-2 text-lg font-semibold mb-4">
          <Icon size={20} /> {t(labels[c])}
        </h2>
        {c === "language" && (
          <div>
            <h3 className="text-sm text-ui-header-text mb-2">{t("settings.language")}</h3>
            <div className="flex gap-2">
              {(["en", "ja"] as Language[]).map((code) => (
                <button
                  key={code}
                  data-testid={`settings-language-${code}`}
                  aria-pressed={staged.language === code}
                  onClick={() => stage({ language: code })}
                  className={`rounded-lg border px-4 py-2 ${staged.language === code ? "border-ui-accent bg-ui-active" : "border-ui-border text-ui-muted"}`}
                >
                  {code === "en" ? t("settings.startup.language_select.english") : t("settings.startup.language_select.japanese")}
                </button>
              ))}
            </div>
          </div>
        )}
        {c === "theme" && (
          <div className="flex flex-col gap-6">
            <div>
              <h3 className="text-sm text-ui-header-text mb-2">{t("settings.ui_style_theme")}</h3>
              <div className="grid grid-cols-2 gap-3">
                {sortedSkins(SkinCatalogue).map((skin) => {
                  const value: UiStyle = skin.id === "default" ? "flat" : (skin.id as UiStyle);
                  const on = staged.uiStyle === value;
                  return (
                    <button
                      key={skin.id}
                      data-testid={`settings-skin-${skin.id}`}
                      aria-pressed={on}
                      onClick={() => stage({ uiStyle: value })}
                      className={`rounded-lg border border-ui-border p-2 text-left ${on ? "ring-2 ring-ui-accent" : ""}`}
                    >
                      <div data-skin={skin.id} className="h-20 rounded-md overflow-hidden flex border border-[var(--theme-border)] bg-[var(--theme-bg)]">
                        <div className="w-1/4 bg-[var(--theme-surface-offset)] p-1 flex flex-col gap-1">
                          <div className="h-1.5 w-3/4 rounded bg-[var(--theme-accent)]" />
                          <div className="h-1 w-1/2 rounded bg-[var(--theme-muted)]" />
                          <div className="h-1 w-2/3 rounded bg-[var(--theme-muted)]" />
                        </div>
                        <div className="flex-1 bg-[var(--theme-surface)] flex flex-col">
                          <div className="h-3 bg-[var(--theme-surface-bright)] border-b border-[var(--theme-border)]" />
                          <div className="p-1.5 flex flex-col gap-1">
                            <div className="h-1 w-5/6 rounded bg-[var(--theme-text)] opacity-60" />
                            <div className="h-1 w-2/3 rounded bg-[var(--theme-text)] opacity-60" />
                            <div className="h-1 w-3/4 rounded bg-[var(--theme-text)] opacity-60" />
                          </div>
                        </div>
                      </div>
                      <p className="mt-2 text-sm">{t(`settings.ui_style_themes.${skin.id}`)}</p>
                    </button>
                  );
                })}
              </div>
            </div>
            <div>
              <h3 className="text-sm text-ui-header-text mb-2">{t("settings.indent_theme")}</h3>
              <div className="grid grid-cols-3 gap-3">
                {indentThemes.map((id) => (
                  <button
                    key={id}
                    data-testid={`settings-indent-${id}`}
                    aria-pressed={staged.indentTheme === id}
                    onClick={() => stage({ indentTheme: id })}
                    className={`rounded-lg border border-ui-border p-3 text-left ${staged.indentTheme === id ? "ring-2 ring-ui-accent" : ""}`}
                  >
                    <div className="flex flex-col gap-1 mb-2">
                      {bars.map((colour, level) => (
                        <div
                          key={colour}
                          className="h-2 rounded"
                          style={{
                            width: "70%",
                            marginLeft: level * 24,
                            background:
                              id === "colorful" ? colour : id === "gradient" ? `linear-gradient(90deg, transparent, ${colour})` : "transparent",
                            opacity: id === "simple" ? 0.1 : 1,
                            border: id === "simple" ? `1px solid ${colour}` : undefined,
                          }}
                        />
                      ))}
                    </div>
                    <p className="text-sm">{t(`settings.indent_themes.${id}`)}</p>
                    <p className="text-xs text-ui-muted">{t(`settings.indent_themes.${id}_desc`)}</p>
                  </button>
                ))}
              </div>
            </div>
          </div>
        )}
        {c === "accessibility" && (
          <div>
            <h3 className="text-sm text-ui-header-text mb-2">{t("settings.accessibility")}</h3>
            <label className="flex items-center gap-4">
              <span>{t("settings.zoom")}</span>
              <input
                data-testid="settings-zoom"
                type="range"
                min={0.5}
                max={2}
                step={0.1}
                value={staged.zoom}
                onChange={(e) => stage({ zoom: Number(e.target.value) })}
                className="flex-1 accent-[var(--theme-accent)]"
              />
              <output data-testid="settings-zoom-value" className="w-12 text-right">{`${Math.round(staged.zoom * 100)}%`}</output>
            </label>
          </div>
        )}
        {c === "call" && (
          <div>
            <h3 className="text-sm text-ui-header-text">{t("settings.calls.title")}</h3>
            <p className="text-xs text-ui-muted mb-3">{t("settings.calls.select_call")}</p>
            <div className="flex items-center gap-3 mb-3 text-xs">
              <span>{t("settings.calls.sort_by")}:</span>
              <select className="ui-select" data-testid="settings-sort-field" value={sortField} onChange={(e) => setSortField(e.target.value as SortField)}>
                <option value="maxCharacters">{t("settings.calls.sort_max_characters")}</option>
                <option value="maxPages">{t("settings.calls.sort_max_pages")}</option>
                <option value="deadline">{t("settings.calls.sort_deadline")}</option>
                <option value="updatedAt">{t("settings.calls.sort_updated_at")}</option>
              </select>
              <span>{t("settings.calls.sort_dir")}:</span>
              <select className="ui-select" data-testid="settings-sort-dir" value={sortDir} onChange={(e) => setSortDir(e.target.value as "asc" | "desc")}>
                <option value="asc">{t("settings.calls.asc")}</option>
                <option value="desc">{t("settings.calls.desc")}</option>
              </select>
            </div>
            <div className="flex flex-col gap-2">
              {sortPresets(CONTEST_PRESETS, sortField, sortDir).map((p) => {
                const on = staged.selectedCallIds.includes(p.id);
                const toggle = () =>
                  stage({ selectedCallIds: on ? staged.selectedCallIds.filter((id) => id !== p.id) : [...staged.selectedCallIds, p.id] });
                return (
                  <label key={p.id} data-testid={`settings-call-${p.id}`} className={`rounded-lg border p-3 cursor-pointer ${on ? "border-ui-accent bg-ui-active" : "border-ui-border"}`}>
                    <div className="flex items-center gap-2">
                      <input type="checkbox" checked={on} onChange={toggle} />
                      <span className="font-medium">{t(p.nameKey)}</span>
                      <span className="ml-auto text-xs text-ui-muted">{t("settings.calls.deadline", { date: p.deadline })}</span>
                    </div>
                    <div className="flex flex-wrap gap-x-4 gap-y-0.5 whitespace-nowrap text-xs text-ui-muted mt-1">
                      <span>{`${t("settings.calls.chars_per_line")}: ${p.charsPerLine}${t("settings.calls.unit_chars")}`}</span>
                      <span>{`${t("settings.calls.lines_per_page")}: ${p.linesPerPage}${t("settings.calls.unit_lines")}`}</span>
                      <span>
                        {`${t("settings.calls.max_pages")}: `}
                        {p.maxPages === 0 ? t("settings.calls.max_pages_unlimited") : `${p.maxPages}${t("settings.calls.unit_pages")}`}
                      </span>
                      <span className="ml-auto">{t("settings.calls.updated_at", { date: p.updatedAt })}</span>
                    </div>
                    <div className="text-xs text-ui-muted">{`${t("settings.calls.max_characters")}: ${p.maxCharacters.toLocaleString(i18n.language)}${t("settings.calls.unit_chars")}`}</div>
                  </label>
                );
              })}
            </div>
          </div>
        )}
      </section>
    );
  };

  return (
    <div data-testid="settings-panel" className="flex flex-col h-full w-full min-w-[400px] bg-ui-bg text-ui-text">
      <header className="flex items-center gap-2 h-12 px-4 border-b border-ui-border bg-ui-surface-bright">
        <Settings size={18} />
        <h1 className="font-semibold">{t("settings.title")}</h1>
        {/* The credits' own way in, for a page without the native menu too. */}
        <button
          data-testid="settings-credits"
          className="ml-auto flex items-center gap-1 whitespace-nowrap text-xs text-ui-muted hover:text-ui-text"
          onClick={() => openCredits(true)}
        >
          <Package size={14} />
          {t("menu.credits")}
        </button>
        <button
          data-testid="settings-close"
          aria-label={t("settings.close_panel")}
          className="ml-3 text-ui-muted hover:text-ui-text"
          onClick={() => void gotoPanel(previousPanel && previousPanel !== "Settings" ? previousPanel : "Main")}
        >
          <X size={18} />
        </button>
      </header>
      <div className="flex flex-1 min-h-0">
        <aside className="w-[256px] shrink-0 border-r border-ui-border bg-ui-surface-offset p-3 flex flex-col gap-1">
          <div className="flex items-center gap-2 rounded-md border border-ui-border bg-ui-surface px-2 mb-3">
            <Search size={14} className="text-ui-muted" />
            <input
              data-testid="settings-search"
              value={search}
              placeholder={t("settings.search_placeholder")}
              onChange={(e) => setSearch(e.target.value)}
              className="flex-1 bg-transparent py-1.5 outline-none text-sm"
            />
          </div>
          {categories.map((c) => {
            const Icon = icons[c];
            const on = search === "" && category === c;
            return (
              <button
                key={c}
                data-testid={`settings-category-${c}`}
                aria-pressed={on}
                onClick={() => (setCategory(c), setSearch(""))}
                className={`flex items-center gap-2 rounded-md px-3 py-2 text-left ${on ? "bg-ui-active text-ui-text" : "text-ui-muted hover:bg-ui-active"}`}
              >
                <Icon size={16} /> {t(labels[c])}
              </button>
            );
          })}
        </aside>
        <main className="flex-1 overflow-y-auto custom-scrollbar">
          <div className="max-w-3xl mx-auto p-8">
            {search !== "" && (
              <p className="mb-6 text-sm text-ui-muted">
                {t("settings.search_results_for")} "{search}"
              </p>
            )}
            {shown.length === 0 ? (
              <div className="flex flex-col items-center gap-2 text-ui-muted py-16" data-testid="settings-no-results">
                <Search size={32} />
                {t("settings.no_search_results")}
              </div>
            ) : (
              shown.map(section)
            )}
          </div>
        </main>
      </div>
      <footer className="flex justify-end gap-2 px-4 py-3 border-t border-ui-border bg-ui-surface-bright">
        <button data-testid="settings-discard" className="ui-button-secondary" onClick={discard}>
          {t("settings.discard_changes")}
        </button>
        <button data-testid="settings-save" className="ui-button-primary" onClick={() => void save()}>
          {t("common.save")}
        </button>
      </footer>
    </div>
  );
}

import { useAtom } from "jotai";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ScrollArea } from "../../base/kit/ScrollArea";
import { uiStyleAtom } from "../../base/settings/settingsAtoms";
import { loadAppSettings, saveAppSettings, type UiStyle } from "../../base/settings/settingsStore";
import { sortedSkins } from "../../base/settings/skins";
import { StartupPanel } from "./StartupPanel";

export function SkinSelectScreen({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const [style, setStyle] = useAtom(uiStyleAtom);
  const [choice, setChoice] = useState<UiStyle>(style);
  const [picker, setPicker] = useState(false);
  const initial = useRef(style);

  useEffect(() => {
    let gone = false;
    (async () => {
      try {
        const settings = await loadAppSettings();
        if (gone) return;
        if (settings.hasSelectedSkin) return onDone();
        setChoice(settings.uiStyle);
        setStyle(settings.uiStyle);
      } catch (error) {
        console.error("Failed to load startup skin settings:", error);
        setChoice(initial.current);
      }
      if (!gone) setPicker(true);
    })();
    return () => {
      gone = true;
    };
  }, [onDone, setStyle]);

  const choose = (value: UiStyle) => {
    setChoice(value);
    setStyle(value);
  };

  const next = async () => {
    try {
      await saveAppSettings({ uiStyle: choice, hasSelectedSkin: true });
    } catch (error) {
      console.error("Failed to save skin settings:", error);
    }
    onDone();
  };

  if (!picker) return null;
  return (
    <StartupPanel width="md" testId="skin-select">
      <h1 className="text-lg font-semibold text-center">{t("settings.startup.skin_select.title")}</h1>
      <ScrollArea className="mt-6 max-h-[300px]">
        <div className="grid grid-cols-1 sm:grid-cols-2 gap-2">
          {sortedSkins().map((skin) => (
            <button
              key={skin.id}
              data-testid={`skin-${skin.id}`}
              aria-pressed={choice === skin.styleValue}
              onClick={() => choose(skin.styleValue)}
              className={`flex items-center gap-2 rounded-lg border px-4 py-3 transition-colors ${
                choice === skin.styleValue ? "border-ui-accent bg-ui-active text-ui-text" : "border-ui-border text-ui-muted hover:bg-ui-active"
              }`}
            >
              {choice === skin.styleValue && <span className="w-2 h-2 rounded-full bg-ui-accent animate-pulse" />}
              {t(`settings.ui_style_themes.${skin.id}`)}
            </button>
          ))}
        </div>
      </ScrollArea>
      <button data-testid="skin-next" className="ui-button-primary w-full justify-center mt-6" onClick={next}>
        {t("settings.startup.skin_select.next")}
      </button>
    </StartupPanel>
  );
}

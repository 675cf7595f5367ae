import { useAtom } from "jotai";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ScrollArea } from "../../base/kit/ScrollArea";
import { uiStyleAtom } from "../../base/settings/settingsAtoms";
import { loadAppSettings, saveAppSettings, type UiStyle } from "../../base/settings/settingsStore";
import { sortedSkins } from "../../base/settings/skins";
import { ChoiceButton } from "./ChoiceButton";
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
        {/* The padding keeps the focus ring inside the scrolling box, which would clip it. */}
        <div className="grid grid-cols-1 sm:grid-cols-2 gap-2 p-1">
          {sortedSkins().map((skin) => (
            <ChoiceButton key={skin.id} testId={`skin-${skin.id}`} chosen={choice === skin.styleValue} onChoose={() => choose(skin.styleValue)}>
              {choice === skin.styleValue && <span className="w-2 h-2 rounded-full bg-ui-accent animate-pulse" aria-hidden="true" />}
              {t(`settings.ui_style_themes.${skin.id}`)}
            </ChoiceButton>
          ))}
        </div>
      </ScrollArea>
      <button data-testid="skin-next" className="ui-button-primary w-full justify-center mt-6" onClick={next}>
        {t("settings.startup.skin_select.next")}
      </button>
    </StartupPanel>
  );
}

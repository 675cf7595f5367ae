import { useSetAtom } from "jotai";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../shell";
import { changeLanguage, type Language } from "../../base/i18n";
import { hydrateSettingsAtom } from "../../base/settings/settingsAtoms";
import { loadAppSettings, saveAppSettings } from "../../base/settings/settingsStore";
import { ChoiceButton } from "./ChoiceButton";
import { StartupPanel } from "./StartupPanel";

const languages: { code: Language; key: string }[] = [
  { code: "ja", key: "settings.startup.language_select.japanese" },
  { code: "en", key: "settings.startup.language_select.english" },
];

export function LanguageSelectScreen({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const hydrate = useSetAtom(hydrateSettingsAtom);
  const [choice, setChoice] = useState<Language>("ja");
  const [picker, setPicker] = useState(false);

  useEffect(() => {
    let gone = false;
    (async () => {
      try {
        const settings = await loadAppSettings();
        await hydrate(settings);
        await changeLanguage(settings.language);
        if (gone) return;
        setChoice(settings.language);
        if (settings.hasSelectedLanguage) onDone();
        else setPicker(true);
      } catch (error) {
        console.error("Failed to load startup settings:", error);
        if (!gone) setPicker(true);
      }
    })();
    return () => {
      gone = true;
    };
  }, [hydrate, onDone]);

  const choose = (code: Language) => {
    setChoice(code);
    void changeLanguage(code);
  };

  const next = async () => {
    try {
      await saveAppSettings({ language: choice, hasSelectedLanguage: true });
      await invoke("update_menu_labels", { lang: choice });
    } catch (error) {
      console.error("Failed to save settings or update menu labels:", error);
    }
    onDone();
  };

  if (!picker) return null;
  return (
    <StartupPanel width="sm" testId="language-select">
      <h1 className="text-lg font-semibold text-center">{t("settings.startup.language_select.title")}</h1>
      <p className="text-center text-ui-muted text-xs mt-1">{t("settings.startup.language_select.subtitle")}</p>
      <div className="flex flex-col gap-2 mt-6">
        {languages.map(({ code, key }) => (
          <ChoiceButton key={code} testId={`language-${code}`} chosen={choice === code} onChoose={() => choose(code)}>
            {t(key)}
          </ChoiceButton>
        ))}
      </div>
      <button data-testid="language-next" className="ui-button-primary w-full justify-center mt-6" onClick={next}>
        {t("settings.startup.language_select.next")}
      </button>
    </StartupPanel>
  );
}

import { FilePlus, FolderOpen, Sparkles } from "lucide-react";
import { useTranslation } from "react-i18next";
import { RefusalNotice } from "./RefusalNotice";
import { Tagline } from "./Tagline";

export interface LandingActions {
  onOpen: () => void;
  onNew: () => void;
  onSample: () => void;
}

// What the work area shows while no project is open.
export function LandingScreen({ onOpen, onNew, onSample }: LandingActions) {
  const { t } = useTranslation();
  return (
    <div className="flex-1 min-w-[400px] flex flex-col items-center justify-center gap-5 bg-zed-bg text-ui-text" data-testid="landing-screen">
      <img src="/app-icon.svg" width={64} height={64} alt="" className="rounded-xl border border-ui-border" />
      <h1 className="text-2xl font-semibold">{t("editor.title")}</h1>
      <Tagline />
      <div className="flex gap-3 mt-2">
        <button data-testid="landing-open" className="ui-button-secondary flex items-center gap-2" onClick={onOpen}>
          <FolderOpen size={16} /> {t("editor.open_project")}
        </button>
        <button data-testid="landing-new" className="ui-button-primary !px-4 !py-2 text-sm" onClick={onNew}>
          <FilePlus size={16} /> {t("editor.new_project")}
        </button>
        <button data-testid="landing-sample" className="ui-button-secondary flex items-center gap-2" onClick={onSample}>
          <Sparkles size={16} /> {t("editor.sample_project")}
        </button>
      </div>
      <RefusalNotice />
    </div>
  );
}

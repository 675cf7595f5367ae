import { useAtom } from "jotai";
import { Maximize2 } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { projectStore } from "../../base/state/stores";
import { zenModeToggleAtom } from "../../editor/pane/paneAtoms";

export const ZenModeStatusItem = memo(function ZenModeStatusItem({ shortcut }: { shortcut: string }) {
  const { t } = useTranslation();
  const [zen, setZen] = useAtom(zenModeToggleAtom, { store: projectStore });
  const label = t("editor.zen_mode", { shortcut });
  return (
    <button
      data-testid="status-zen"
      title={label}
      aria-label={label}
      onClick={() => setZen((on) => !on)}
      className={`flex items-center gap-1 uppercase ${zen ? "text-ui-accent" : "text-ui-muted"}`}
    >
      <Maximize2 size={12} />
      <span className="hidden @[60rem]:inline">{label}</span>
    </button>
  );
});

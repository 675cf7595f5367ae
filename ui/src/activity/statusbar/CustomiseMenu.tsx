import { Check, Settings } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppSettings } from "../../base/settings/useAppSettings";
import { isShown, ITEM_LABEL_KEYS, SWITCHABLE_ITEMS } from "./rules";

// The gear at the bar's right end and the list of switches above it.
export function CustomiseMenu({ shortcut }: { shortcut: string }) {
  const { t } = useTranslation();
  const { statusBarItems, toggleStatusBarItem } = useAppSettings();
  const [open, setOpen] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const gear = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!open) return;
    const away = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!panel.current?.contains(target) && !gear.current?.contains(target)) setOpen(false);
    };
    document.addEventListener("mousedown", away);
    return () => document.removeEventListener("mousedown", away);
  }, [open]);
  return (
    <>
      <button
        ref={gear}
        data-testid="status-customise"
        title={t("statusbar.customize")}
        aria-label={t("statusbar.customize")}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Settings size={13} />
      </button>
      {open && (
        <div
          ref={panel}
          data-testid="status-customise-menu"
          className="absolute bottom-10 right-2 z-50 w-60 rounded-lg border border-ui-border bg-ui-surface-bright p-2 normal-case shadow-xl"
        >
          <div className="px-2 pb-1 text-ui-muted">{t("statusbar.customize_title")}</div>
          {SWITCHABLE_ITEMS.map((id) => {
            const on = isShown(statusBarItems, id);
            return (
              <button
                key={id}
                data-testid={`status-switch-${id}`}
                data-on={on}
                onClick={() => void toggleStatusBarItem(id)}
                className={`flex w-full items-center justify-between rounded px-2 py-1 hover:bg-ui-active ${on ? "text-ui-text" : "text-ui-muted"}`}
              >
                {t(ITEM_LABEL_KEYS[id], { shortcut })}
                {on && <Check size={12} />}
              </button>
            );
          })}
        </div>
      )}
    </>
  );
}

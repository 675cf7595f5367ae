import { Check, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Log } from "../base/logging/logger";
import type { BindSummary } from "../shell/gateway";
import { listBinds } from "./calls";

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The button naming the active bind, with the project's binds to switch to.
export function BindChooser(props: { projectPath: string | null; activeId: string | null; activeName: string | null; onSwitch(bindId: string): Promise<void> }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  const [binds, setBinds] = useState<BindSummary[]>([]);
  const box = useRef<HTMLDivElement>(null);
  const load = async () => {
    setLoading(true);
    try {
      setBinds(await listBinds());
    } catch (error) {
      Log.error("UiBinderLoadFailed", `Sidebar node toggle failed: ${describe(error)}`);
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    if (props.projectPath !== null) void load();
    // The list follows the project, and each opening reloads it.
  }, [props.projectPath, props.activeId]);
  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);
  return (
    <div ref={box} className="relative px-3 py-2">
      <button
        type="button"
        data-testid="bind-chooser"
        onClick={() => {
          if (!open) void load();
          setOpen(!open);
        }}
        className="w-full h-8 flex items-center justify-between rounded-md border border-ui-border bg-ui-surface px-2 text-[13px] text-ui-text hover:bg-ui-surface-offset"
      >
        <span className="truncate">{props.activeName ?? t("sidebar.binder")}</span>
        <ChevronDown size={14} className="text-ui-muted" />
      </button>
      {open && (
        <div className="absolute left-3 right-3 top-11 z-30 overflow-y-auto rounded-md border border-ui-border bg-ui-surface shadow-lg py-1" style={{ maxHeight: 300 }}>
          {loading && binds.length === 0 ? (
            <div className="px-3 py-1.5 text-[13px] text-ui-muted">{t("sidebar.loading_binds")}</div>
          ) : binds.length === 0 ? (
            <div className="px-3 py-1.5 text-[13px] text-ui-muted">{t("sidebar.no_binds_found")}</div>
          ) : (
            binds.map((bind) => (
              <button
                key={bind.id}
                type="button"
                data-testid="bind-choice"
                data-bind-id={bind.id}
                onClick={async () => {
                  try {
                    await props.onSwitch(bind.id);
                    setOpen(false);
                  } catch (error) {
                    Log.error("UiBinderLoadFailed", `Sidebar node select failed: ${describe(error)}`);
                  }
                }}
                className={`w-full flex items-center gap-2 px-3 py-1.5 text-left text-[13px] hover:bg-ui-surface-offset ${bind.id === props.activeId ? "text-ui-accent" : "text-ui-text"}`}
              >
                <span className="w-4">{bind.id === props.activeId && <Check size={14} />}</span>
                <span className="truncate">{bind.name}</span>
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}

import { ExternalLink, Package, X } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import credits from "virtual:credits";
import { invoke, isInShell } from "../../shell";

export function repositoryLink(repository: string): string | null {
  if (repository === "" || repository === "Unknown") return null;
  return repository.replace(/^git\+/, "").replace(/\.git$/, "");
}

export function CreditsDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [shown, setShown] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    const previous = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    return () => {
      document.body.style.overflow = previous;
    };
  }, [open]);
  if (!open) return null;
  const openLink = (url: string) => {
    if (isInShell()) void invoke("plugin:opener|open_url", { url }).catch(() => undefined);
    else window.open(url, "_blank", "noopener");
  };
  return (
    <div className="ui-modal-backdrop fixed inset-0 z-[200] flex items-center justify-center p-4">
      <div className="ui-panel border rounded-xl w-full max-w-3xl max-h-[85vh] flex flex-col text-ui-text" data-testid="credits-dialog">
        <header className="flex items-start gap-3 p-5 border-b border-ui-border">
          <Package className="text-ui-accent" />
          <div className="flex-1">
            <h2 className="font-semibold">{t("menu.credits")}</h2>
            <p className="text-xs text-ui-muted">{t("menu.credits_desc")}</p>
          </div>
          <button aria-label={t("common.close")} onClick={onClose}>
            <X size={18} />
          </button>
        </header>
        <div className="flex-1 overflow-y-auto custom-scrollbar p-4 flex flex-col gap-2">
          {credits.length === 0 && (
            <div className="flex flex-col items-center gap-2 py-10 text-ui-muted">
              <Package className="opacity-30" size={40} />
              {t("menu.credits_empty")}
            </div>
          )}
          {credits.map((c, index) => {
            const id = `${c.name}@${c.version}#${index}`;
            const link = repositoryLink(c.repository);
            const licence = Array.isArray(c.license) ? c.license.join(", ") : c.license;
            return (
              <div key={id} className="rounded-lg border border-ui-border bg-ui-surface-offset p-3" data-testid="credit">
                <div className="flex flex-wrap items-center gap-x-2 gap-y-1">
                  <span className="font-bold whitespace-nowrap">{c.name}</span>
                  <span className="text-xs text-ui-muted whitespace-nowrap">v{c.version}</span>
                  {/* A long licence expression is cut with its whole text as the tooltip; the full notice is below. */}
                  <span className="ml-auto max-w-full truncate rounded bg-ui-active px-2 py-0.5 text-[11px]" title={licence}>
                    {licence}
                  </span>
                </div>
                <div className="flex gap-3 mt-1 text-xs">
                  {link && (
                    <button className="flex items-center gap-1 text-ui-accent" onClick={() => openLink(link)}>
                      <ExternalLink size={12} /> {t("common.repository") || "Repo"}
                    </button>
                  )}
                  {c.text !== "" && (
                    <button className="text-ui-muted hover:text-ui-text" onClick={() => setShown(shown === id ? null : id)}>
                      {shown === id ? t("common.hide_license") : t("common.show_license")}
                    </button>
                  )}
                </div>
                {shown === id && (
                  <pre className="mt-2 max-h-48 overflow-auto whitespace-pre-wrap text-[11px] text-ui-muted">{c.text}</pre>
                )}
              </div>
            );
          })}
        </div>
        <footer className="flex justify-end p-4 border-t border-ui-border">
          <button data-testid="credits-close" className="ui-button-secondary" onClick={onClose}>
            {t("common.close") || "Close"}
          </button>
        </footer>
      </div>
    </div>
  );
}

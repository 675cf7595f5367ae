import { useAtom } from "jotai";
import { ShieldCheck, X } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { isDebugLegalModalOpenAtom } from "../../base/state/atoms";
import { loadLegalHashes, saveLegalHashes } from "./legalHashes";

// The debug menu's view of the accepted digests; clearing them brings the
// agreement back at the next start.
export function LegalHashManager() {
  const { t } = useTranslation();
  const [open, setOpen] = useAtom(isDebugLegalModalOpenAtom);
  const [loading, setLoading] = useState(false);
  const [terms, setTerms] = useState("");
  const [privacy, setPrivacy] = useState("");

  useEffect(() => {
    if (!open) return;
    setLoading(true);
    loadLegalHashes().then((h) => {
      setTerms(h.terms ?? "");
      setPrivacy(h.privacy ?? "");
      setLoading(false);
    });
  }, [open]);

  if (!open) return null;
  const store = async (a: string, b: string) => {
    try {
      await saveLegalHashes(a, b);
      setOpen(false);
    } catch {
      // Stays open with what was entered.
    }
  };
  const field = (label: string, value: string, set: (v: string) => void) => (
    <label className="flex flex-col gap-1 text-xs text-ui-muted">
      {label}
      <input
        value={value}
        placeholder={t("debug.legal_hash_empty")}
        onChange={(e) => set(e.target.value)}
        className="rounded-md border border-ui-border bg-ui-surface-offset px-2 py-1 font-mono text-ui-text"
      />
    </label>
  );
  return (
    <div className="ui-modal-backdrop fixed inset-0 z-[30000] flex items-center justify-center backdrop-blur-sm">
      <div className="ui-panel border rounded-xl p-6 w-full max-w-lg text-ui-text" data-testid="legal-manager">
        <div className="flex items-start gap-3 mb-4">
          <ShieldCheck className="text-ui-accent" />
          <div className="flex-1">
            <h2 className="font-semibold">{t("debug.legal_manager_title")}</h2>
            <p className="text-xs text-ui-muted">{t("debug.legal_manager_desc")}</p>
          </div>
          <button aria-label={t("common.close")} onClick={() => setOpen(false)}>
            <X size={18} />
          </button>
        </div>
        {loading ? (
          <p>{t("common.loading")}</p>
        ) : (
          <div className="flex flex-col gap-3">
            {field(t("debug.legal_terms_hash"), terms, setTerms)}
            {field(t("debug.legal_privacy_hash"), privacy, setPrivacy)}
          </div>
        )}
        <div className="flex justify-end gap-2 mt-6">
          <button className="ui-button-danger" onClick={() => store("", "").then(() => (setTerms(""), setPrivacy("")))}>
            {t("common.clear")}
          </button>
          <button className="ui-button-secondary" onClick={() => setOpen(false)}>
            {t("common.cancel")}
          </button>
          <button className="ui-button-primary" onClick={() => store(terms, privacy)}>
            {t("common.save")}
          </button>
        </div>
      </div>
    </div>
  );
}

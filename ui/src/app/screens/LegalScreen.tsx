import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../shell";
import { ScrollArea } from "../../base/kit/ScrollArea";
import { Log } from "../../base/logging/logger";
import { LoadingScreen } from "./LoadingScreen";
import { loadLegalHashes, saveLegalHashes } from "./legalHashes";

export interface LegalData {
  terms_hash: string;
  terms_content: string;
  privacy_hash: string;
  privacy_content: string;
}

export function LegalScreen({ onDone }: { onDone: () => void }) {
  const [data, setData] = useState<LegalData | null>(null);
  const [show, setShow] = useState(false);
  const given = useRef(false);

  const agree = () => {
    if (given.current) return;
    given.current = true;
    Log.tmp("Startup", "Legal agreement check completed.");
    onDone();
  };
  const agreeRef = useRef(agree);
  agreeRef.current = agree;

  useEffect(() => {
    let gone = false;
    (async () => {
      try {
        const legal = await invoke<LegalData>("get_legal_data");
        const accepted = await loadLegalHashes();
        if (gone) return;
        setData(legal);
        if (legal.terms_hash === accepted.terms && legal.privacy_hash === accepted.privacy) {
          Log.info("AuthHashCheckSuccess", "Legal hashes match perfectly. Skipping phase.");
          agreeRef.current();
        } else {
          Log.info("AuthHashCheckDisplay", "Legal content changed or not accepted yet. Displaying agreement screen.");
          setShow(true);
        }
      } catch (error) {
        Log.error("AuthLegalFailed", `Hash check failed: ${error instanceof Error ? error.message : String(error)}`);
      }
    })();
    return () => {
      gone = true;
    };
  }, []);

  if (data === null || !show) return <LoadingScreen />;
  return <LegalAgreementDialog data={data} onAccepted={agree} />;
}

export function LegalAgreementDialog({ data, onAccepted }: { data: LegalData; onAccepted: () => void }) {
  const { t } = useTranslation();
  const [terms, setTerms] = useState(false);
  const [privacy, setPrivacy] = useState(false);
  const ready = terms && privacy;
  const confirm = async () => {
    if (!ready) return;
    try {
      await saveLegalHashes(data.terms_hash, data.privacy_hash);
    } catch {
      return;
    }
    Log.info("AuthLegalAccepted", "Legal agreement accepted.");
    onAccepted();
  };
  return (
    // The card shrinks to the window and, below its smallest, the page
    // scrolls: nothing of it is ever cut off.
    <div className="fixed inset-0 z-[500] bg-ui-bg flex overflow-y-auto p-6" data-testid="legal-dialog">
      <div
        className="ui-panel border rounded-xl shadow-xl w-full max-w-3xl m-auto flex flex-col p-6 text-ui-text"
        style={{ maxHeight: "max(min(600px, calc(100vh - 3rem)), 420px)" }}
      >
        <h1 className="text-lg font-semibold mb-4">{t("startup.legal.title")}</h1>
        <ScrollArea className="min-h-[200px] flex-1 rounded-md border border-ui-border bg-ui-surface-offset p-4">
          <pre data-testid="legal-text" className="whitespace-pre-wrap font-sans text-xs leading-relaxed text-ui-text">
            {`${data.terms_content}\n\n---\n\n${data.privacy_content}`}
          </pre>
        </ScrollArea>
        <label className="flex items-center gap-2 mt-4 cursor-pointer">
          <input data-testid="accept-terms" type="checkbox" checked={terms} onChange={(e) => setTerms(e.target.checked)} />
          {t("startup.legal.accept_terms")}
        </label>
        <label className="flex items-center gap-2 mt-2 cursor-pointer">
          <input data-testid="accept-privacy" type="checkbox" checked={privacy} onChange={(e) => setPrivacy(e.target.checked)} />
          {t("startup.legal.accept_privacy")}
        </label>
        <button
          data-testid="legal-confirm"
          disabled={!ready}
          onClick={confirm}
          className="ui-button-primary justify-center mt-4"
        >
          {t("common.confirm")}
        </button>
      </div>
    </div>
  );
}

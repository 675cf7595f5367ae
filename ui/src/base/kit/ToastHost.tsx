import { useAtomValue } from "jotai";
import { CheckCircle2, Info, X, XCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { dismissToast, visibleToastsAtom } from "./toast";

const icons = {
  success: <CheckCircle2 size={18} className="text-emerald-500 shrink-0" />,
  error: <XCircle size={18} className="text-red-500 shrink-0" />,
  info: <Info size={18} className="text-blue-500 shrink-0" />,
};

export function ToastHost() {
  const toasts = useAtomValue(visibleToastsAtom);
  const { t } = useTranslation();
  if (toasts.length === 0) return null;
  return (
    <div
      aria-live="polite"
      className="fixed right-6 bottom-6 z-[10000] flex flex-col gap-2 w-[24rem] max-w-[calc(100vw-2rem)]"
    >
      {toasts.map((item) => (
        <div
          key={item.id}
          data-testid="toast"
          className="ui-panel border rounded-lg shadow-lg px-3 py-2 flex items-start gap-2 text-ui-text animate-[toast-in_0.2s_ease-out]"
        >
          {icons[item.tone]}
          <p className="flex-1 whitespace-pre-line">{item.key !== undefined ? t(item.key, { ...item.values, defaultValue: item.message }) : item.message}</p>
          <button
            aria-label={t("common.dismiss")}
            className="text-ui-muted hover:text-ui-text"
            onClick={() => dismissToast(item.id)}
          >
            <X size={16} />
          </button>
        </div>
      ))}
    </div>
  );
}

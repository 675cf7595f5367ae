import { useTranslation } from "react-i18next";
import type { ListState } from "./listController";

// What a list shows while it is not ready: the loading text, or the read
// failure with a way to read again.
export function ListStatus<T>({ state, onRetry }: { state: ListState<T>; onRetry: () => void }) {
  const { t } = useTranslation();
  if (state.status === "loading") return <p className="text-xs text-ui-muted">{t("detail.loading")}</p>;
  if (state.status === "error")
    return (
      <div data-testid="drawer-read-error" role="alert" className="flex flex-col gap-2 rounded border border-ui-danger-border bg-ui-danger-bg p-2 text-xs text-ui-danger">
        <p>{t("detail.read_failed")}</p>
        <p className="break-all opacity-80">{state.error}</p>
        <button type="button" onClick={onRetry} className="self-start rounded border border-ui-danger-border px-2 py-0.5">
          {t("detail.retry")}
        </button>
      </div>
    );
  return null;
}

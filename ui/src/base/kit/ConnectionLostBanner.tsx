import { useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { isConnected, onConnectionChange } from "../../shell";

// Said at once when the program behind the page has gone: the page keeps its
// text, but nothing typed now can be saved until the program answers again.
export function ConnectionLostBanner() {
  const { t } = useTranslation();
  const connected = useSyncExternalStore(onConnectionChange, isConnected);
  if (connected) return null;
  return (
    <div
      role="alert"
      data-testid="connection-lost"
      className="fixed inset-x-0 top-0 z-[10001] border-b border-ui-danger-border bg-ui-danger-bg px-4 py-2 text-center text-sm text-ui-text"
    >
      {t("saving.gone")}
    </div>
  );
}

import { useTranslation } from "react-i18next";

// Laid over the whole window while the core runs its exit sequence.
export function ShutdownOverlay() {
  const { t } = useTranslation();
  return (
    <div
      className="vp-fade-in fixed inset-0 z-[20000] flex flex-col items-center justify-center gap-4 bg-black/50 backdrop-blur-md text-white"
      data-testid="closing-overlay"
    >
      <div className="w-12 h-12 rounded-full border-4 border-ui-accent border-t-transparent animate-spin" />
      <p className="text-lg font-semibold">{t("app.shutdown.closing", { defaultValue: "終了処理中..." })}</p>
      <p className="text-sm text-white/80">{t("app.shutdown.wait", { defaultValue: "データを安全に保存しています" })}</p>
    </div>
  );
}

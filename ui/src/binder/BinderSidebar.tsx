import { useTranslation } from "react-i18next";

// The binder: the chapters of the open bind as a tree.
export function BinderSidebar() {
  const { t } = useTranslation();
  return <div className="h-10 px-3 flex items-center text-xs text-ui-header-text border-b border-ui-border">{t("sidebar.binder")}</div>;
}

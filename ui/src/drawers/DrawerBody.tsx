import { useTranslation } from "react-i18next";

// The body of the right-hand drawer: the to-do list or the schedule.
export function DrawerBody({ drawer }: { drawer: "todo" | "schedule" }) {
  const { t } = useTranslation();
  return <p className="p-4 text-xs text-ui-muted" data-drawer={drawer}>{t("main.panel_not_ready")}</p>;
}

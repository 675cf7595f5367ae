import { PanelPending } from "../app/kit/PanelPending";

// The writer's activity over days, months and years.
export function ActivityPanel() {
  return <PanelPending label="sidebar.analytics" />;
}

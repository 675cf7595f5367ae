import { PanelPending } from "../app/kit/PanelPending";

// The project's export plans.
export function ExportPlansPanel() {
  return <PanelPending label="sidebar.convert" />;
}

import { PanelPending } from "../app/kit/PanelPending";

// Several binds of the project side by side.
export function MultiBindWorkspace() {
  return <PanelPending label="sidebar.multi_bind_workspace" />;
}

import { PanelPending } from "../app/kit/PanelPending";

// The project's pictures, videos and documents.
export function AssetManagerPanel() {
  return <PanelPending label="sidebar.asset_management" />;
}

import { useAtomValue } from "jotai";
import { memo, useEffect, useState, type ReactNode } from "react";
import { useAppSettings } from "../../base/settings/useAppSettings";
import { projectStore } from "../../base/state/stores";
import { isReadOnlyNode, isZenModeAtom } from "../../editor/pane/paneAtoms";
import { ctxActiveBindAtom, ctxActiveNodeIdAtom, ctxAssetsAtom } from "../../project/contextAtoms";
import { invoke } from "../../shell";
import { ActivityStatusItem } from "./ActivityStatusItem";
import { CustomiseMenu } from "./CustomiseMenu";
import { EncodingStatusItem } from "./EncodingStatusItem";
import { ExportStateStatusItem } from "./ExportStateStatusItem";
import { KeyCountStatusItem } from "./KeyCountStatusItem";
import { EXPORT_STATES, isShown, zenShortcut } from "./rules";
import { SaveStatusItem } from "./SaveStatusItem";
import { VersionStatusItem } from "./VersionStatusItem";
import { ZenModeStatusItem } from "./ZenModeStatusItem";
import { ZoomStatusItem } from "./ZoomStatusItem";

export interface StatusBarProps {
  activeNodeId?: string | null;
  exportState?: string;
  changeExportState?: (nodeId: string, state: string) => void;
  isReadOnly?: boolean;
  // The page count under the chosen contest preset, from the editor's tools.
  pageCount?: ReactNode;
}

function useShortcut(): string {
  const [osType, setOsType] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    invoke<string>("plugin:os|os_type")
      .then((os) => current && typeof os === "string" && setOsType(os))
      .catch(() => undefined);
    return () => void (current = false);
  }, []);
  return zenShortcut(osType, typeof navigator === "undefined" ? "" : navigator.platform);
}

// The open node as the bar shows it, when the pane does not say.
function useOpenNode() {
  const active = useAtomValue(ctxActiveNodeIdAtom, { store: projectStore }).nodeId;
  const bind = useAtomValue(ctxActiveBindAtom, { store: projectStore });
  const assets = useAtomValue(ctxAssetsAtom, { store: projectStore });
  const node = active !== null ? (bind?.nodes[active] as { asset_id?: string; export_state?: string } | undefined) : undefined;
  const state = node?.export_state ?? "wip";
  const trashed = node?.asset_id !== undefined && assets[node.asset_id]?.isTrashed === true;
  return {
    activeNodeId: active,
    exportState: (EXPORT_STATES as readonly string[]).includes(state) ? state : "wip",
    isReadOnly: isReadOnlyNode(trashed, bind?.id),
  };
}

// The strip under the text: save state, zen switch, today's keys, page
// count, rhythm, zoom and export state at the left; encoding and version at
// the right, with the switches for all of them. The bar keeps to one line at
// the widths a laptop gives the editor column: as it narrows, the zen
// switch keeps its icon only, then the encoding and version leave it and
// the save state keeps its dot; the switch and the dot keep their words in
// their tooltips.
export const StatusBar = memo(function StatusBar(props: StatusBarProps) {
  const open = useOpenNode();
  const { statusBarItems: items } = useAppSettings();
  const shortcut = useShortcut();
  const zen = useAtomValue(isZenModeAtom, { store: projectStore });
  const activeNodeId = props.activeNodeId !== undefined ? props.activeNodeId : open.activeNodeId;
  if (zen) return null;
  return (
    <div
      data-testid="status-bar"
      className="@container relative flex h-10 min-w-0 shrink-0 items-center justify-between gap-3 whitespace-nowrap border-t border-ui-border px-4 text-xs font-bold uppercase text-ui-muted"
    >
      <div className="flex min-w-0 items-center gap-2 overflow-hidden @[52rem]:gap-3">
        {isShown(items, "saveStatus") && <SaveStatusItem />}
        {isShown(items, "zenMode") && <ZenModeStatusItem shortcut={shortcut} />}
        {isShown(items, "keyCount") && <KeyCountStatusItem />}
        {props.pageCount}
        {isShown(items, "activityStatus") && <ActivityStatusItem />}
        {isShown(items, "zoom") && <ZoomStatusItem />}
        <ExportStateStatusItem
          activeNodeId={activeNodeId}
          exportState={props.exportState ?? open.exportState}
          changeExportState={props.changeExportState}
          isReadOnly={props.isReadOnly ?? open.isReadOnly}
        />
      </div>
      <div className="flex shrink-0 items-center gap-3">
        {/* Fixed texts: a narrow bar leaves them out until it widens again. */}
        <span className="hidden items-center gap-3 @[52rem]:flex">
          {isShown(items, "encoding") && <EncodingStatusItem />}
          {isShown(items, "version") && <VersionStatusItem />}
        </span>
        <CustomiseMenu shortcut={shortcut} />
      </div>
    </div>
  );
});

import { RecoveryDialog } from "../../project/dialogs/RecoveryDialog";
import { useAtom, useAtomValue, useSetAtom } from "jotai";
import { X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isInShell, listen } from "../../shell";
import { useActiveNodeId, useProjectPath } from "../../project/ProjectProvider";
import { gotoPanel, usePanelNavigation } from "../../project/useFsmMirror";
import { useFsmMirror } from "../../project/useFsmMirror";
import { Log } from "../../base/logging/logger";
import { sidebarWidthAtom } from "../../base/settings/settingsAtoms";
import { useAppSettings } from "../../base/settings/useAppSettings";
import { activeSaveShortcutAtom } from "../../project/save";
import {
  leftActivityTabAtom,
  projectMetadataAtom,
  projectPathAtom,
  projectStateAtom,
  rightActivityTabAtom,
  type LeftTab,
  type Panel,
} from "../../base/state/atoms";
import { EditorArea } from "../../editor/pane/EditorArea";
import { ActivityBar, leftItems, rightItems } from "./ActivityBar";
import { CreditsDialog } from "./CreditsDialog";
import { creditsOpenAtom } from "./creditsAtom";
import { SettingsPanel } from "./SettingsPanel";
import { checkForUpdates } from "./updateCheck";
import { recentNodes } from "./recentNode";
import { LandingScreen } from "../../project/entry/LandingScreen";
import { useProjectRoad } from "../../project/entry/useProjectRoad";
import { ShutdownOverlay } from "../lifecycle/ShutdownOverlay";
import { PanelPending } from "../../base/kit/PanelPending";
import { candidateWidth, shortcutAction } from "./frameRules";
import { BinderSidebar } from "../../binder/BinderSidebar";
import { useBindActions } from "../../binder/actions";
import { MultiBindWorkspace } from "../../binder/MultiBindWorkspace";
import { AssetManagerPanel } from "../../assets/AssetManagerPanel";
import { ActivityPanel } from "../../activity/ActivityPanel";
import { StatusBar } from "../../activity/statusbar/StatusBar";
import { PageCountItem } from "../../editor/tools/presets/PageCountItem";
import { ExportPlansPanel } from "../../export/ExportPlansPanel";
import { DrawerBody } from "../../drawers/DrawerBody";
import { isZenModeAtom } from "../../editor/pane/paneAtoms";
import { projectStore } from "../../base/state/stores";

const BAR = 48;

const tabOfPanel: Record<Panel, LeftTab> = {
  Main: "binder",
  Assets: "assets",
  MultiBind: "multi-bind",
  Activity: "analytics",
  Settings: "settings",
  Convert: "convert",
};

const panelOfItem: Record<string, Panel> = {
  binder: "Main",
  "multi-bind": "MultiBind",
  assets: "Assets",
  analytics: "Activity",
  convert: "Convert",
  settings: "Settings",
};

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The open project's name above the work area.
function ProjectHeader() {
  const metadata = useAtomValue(projectMetadataAtom);
  const name = typeof metadata?.name === "string" ? metadata.name : "";
  return (
    <div className="h-10 px-4 flex items-center border-b border-ui-border text-sm font-semibold text-ui-header-text" data-testid="project-header">
      {name}
    </div>
  );
}

// Ctrl/Cmd shortcuts of the main screen.
function useGlobalShortcuts() {
  const { setZoom } = useAppSettings();
  const save = useAtomValue(activeSaveShortcutAtom);
  const latest = useRef({ setZoom, save });
  latest.current = { setZoom, save };
  useEffect(() => {
    // The save starts as the key reaches the window, before the text's own
    // key handlers run, so that the writer's text is on its way to the disk
    // before they are done; the key itself goes on to them as it did, and
    // its default is prevented below, where the other shortcuts' is.
    const onSaveKey = (event: KeyboardEvent) => {
      if (shortcutAction(event, document.activeElement) !== "save" || latest.current.save === null) return;
      void latest.current.save().catch(() => undefined);
    };
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutAction(event, document.activeElement);
      if (action === null || (action === "save" && latest.current.save === null)) return;
      event.preventDefault();
      if (action === "settings") void gotoPanel("Settings");
      else if (action === "zoom-in") void latest.current.setZoom((z) => Math.round((z + 0.1) * 10) / 10);
      else if (action === "zoom-out") void latest.current.setZoom((z) => Math.round((z - 0.1) * 10) / 10);
      else if (action === "zoom-reset") void latest.current.setZoom(1);
    };
    window.addEventListener("keydown", onSaveKey, true);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onSaveKey, true);
      window.removeEventListener("keydown", onKey);
    };
  }, []);
}

function RecentNodeTracker() {
  const path = useProjectPath();
  const nodeId = useActiveNodeId();
  useEffect(() => {
    if (path === null || nodeId === null || !isInShell()) return;
    recentNodes.note(path, nodeId);
  }, [path, nodeId]);
  // Leaving the project writes its last chapter before another one opens.
  useEffect(() => () => void recentNodes.flush(), [path]);
  useEffect(() => (isInShell() ? recentNodes.watchPage(window) : undefined), []);
  return null;
}

export function MainApp({ exiting }: { exiting: boolean }) {
  const { t, i18n } = useTranslation();
  const panel = useFsmMirror("ui_panel");
  const { currentPanel } = usePanelNavigation();
  const [leftTab, setLeftTab] = useAtom(leftActivityTabAtom);
  const [rightTab, setRightTab] = useAtom(rightActivityTabAtom);
  const sidebarWidth = useAtomValue(sidebarWidthAtom);
  const { setSidebarWidth } = useAppSettings();
  const projectState = useAtomValue(projectStateAtom);
  const projectPath = useAtomValue(projectPathAtom);
  const zen = useAtomValue(isZenModeAtom, { store: projectStore });
  const [creditsOpen, setCreditsOpen] = useAtom(creditsOpenAtom);
  const [drag, setDrag] = useState<number | null>(null);
  const setSave = useSetAtom(activeSaveShortcutAtom);
  const road = useProjectRoad();
  const bindActions = useBindActions();
  useGlobalShortcuts();

  // The left tab follows the machine, never a click.
  useEffect(() => {
    setLeftTab(tabOfPanel[currentPanel] ?? "binder");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentPanel]);

  useEffect(() => {
    if (!isInShell()) return;
    invoke("plugin:window|set_min_size", { label: "main", width: Math.round(sidebarWidth + 400), height: 600 }).catch((error) =>
      Log.error("AppInfo", `Failed to set min size: ${message(error)}`),
    );
  }, [sidebarWidth]);

  useEffect(() => {
    if (!isInShell()) return;
    invoke("update_menu_labels", { lang: i18n.language }).catch((error) =>
      Log.error("AppInfo", `Failed to update menu labels: ${message(error)}`),
    );
  }, [i18n.language]);

  useEffect(() => listen("open-credits", () => setCreditsOpen(true)), [setCreditsOpen]);
  useEffect(() => () => setSave(null), [setSave]);

  useEffect(() => {
    if (drag === null) return;
    const move = (event: MouseEvent) => setDrag(candidateWidth(event.clientX, window.innerWidth));
    const up = (event: MouseEvent) => {
      const width = candidateWidth(event.clientX, window.innerWidth);
      setDrag(null);
      void setSidebarWidth(width);
      if (isInShell()) {
        invoke("save_sidebar_width", { width }).catch((error) =>
          Log.error("AppInfo", `Failed to save sidebar width: ${message(error)}`),
        );
      }
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
  }, [drag !== null, setSidebarWidth]);

  const projectOpen = projectState === "Opened" && projectPath !== null;
  const onLeft = (id: string) => {
    if (id === "updater") return void checkForUpdates();
    const target = panelOfItem[id];
    if (target) void gotoPanel(target);
  };
  const binder = leftTab === "binder";
  // Zen mode leaves the writer alone with the text: the binder and the
  // project's name above the work area go too.
  const sidebar = binder && !zen;
  const labelOfTab = leftItems.find((item) => item.id === leftTab)?.label ?? "sidebar.binder";

  return (
    <div
      data-testid="main-app"
      data-panel={panel.state ?? ""}
      className={`flex h-full w-full bg-zed-bg text-ui-text ${drag !== null ? "cursor-col-resize select-none" : ""}`}
    >
      <ActivityBar side="left" items={leftItems} selected={leftTab} onSelect={onLeft} />
      {sidebar ? (
        <>
          <aside
            data-testid="binder-sidebar"
            style={{ width: sidebarWidth }}
            className="shrink-0 h-full bg-ui-surface-offset border-r border-ui-border flex flex-col"
          >
            <BinderSidebar />
          </aside>
          <div
            data-testid="sidebar-handle"
            className="w-1.5 shrink-0 cursor-col-resize hover:bg-ui-accent/40"
            onMouseDown={(event) => (event.preventDefault(), setDrag(sidebarWidth))}
          />
        </>
      ) : binder ? null : leftTab === "settings" ? (
        <SettingsPanel />
      ) : leftTab === "multi-bind" ? (
        <MultiBindWorkspace />
      ) : leftTab === "assets" ? (
        <AssetManagerPanel />
      ) : leftTab === "analytics" ? (
        <ActivityPanel />
      ) : leftTab === "convert" ? (
        <ExportPlansPanel />
      ) : (
        <PanelPending label={labelOfTab} />
      )}
      <div
        data-testid="editor-area"
        className={`flex-1 min-w-[400px] flex ${binder ? "" : "hidden"} ${drag !== null ? "pointer-events-none" : ""}`}
        inert={!binder}
      >
        {projectOpen ? (
          <div className="flex-1 min-w-0 flex flex-col bg-zed-bg" data-testid="project-workarea">
            {!zen && <ProjectHeader />}
            <EditorArea />
            <StatusBar pageCount={<PageCountItem />} changeExportState={bindActions.changeExportState} />
            <RecoveryDialog projectPath={projectPath} />
          </div>
        ) : (
          <LandingScreen {...road.actions} />
        )}
      </div>
      <ActivityBar side="right" items={rightItems} selected={rightTab} onSelect={(id) => setRightTab(rightTab === id ? null : (id as "todo" | "schedule"))} />
      {rightTab !== null && (
        <div
          data-testid="side-drawer"
          className="fixed right-[48px] top-3 bottom-3 z-[80] w-[320px] rounded-xl border border-ui-border bg-ui-bg shadow-2xl transition-all duration-200 flex flex-col"
        >
          <div className="flex items-center h-10 px-3 border-b border-ui-border">
            <span className="font-semibold">{t(rightTab === "todo" ? "detail.todo_title" : "detail.schedule_title")}</span>
            <button aria-label={t("detail.drawer_close")} className="ml-auto text-ui-muted" onClick={() => setRightTab(null)}>
              <X size={16} />
            </button>
          </div>
          <DrawerBody drawer={rightTab} />
        </div>
      )}
      {drag !== null && (
        <div className="fixed top-0 bottom-0 w-0.5 bg-ui-accent z-[90] pointer-events-none" style={{ left: drag + BAR }} />
      )}
      <RecentNodeTracker />
      <CreditsDialog open={creditsOpen} onClose={() => setCreditsOpen(false)} />
      {road.dialogs}
      {exiting && <ShutdownOverlay />}
    </div>
  );
}

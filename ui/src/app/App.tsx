import { useAtom, useSetAtom } from "jotai";
import { useCallback, useEffect, useState } from "react";
import { invoke, isInShell, listen } from "../shell";
import { useFsmMirror } from "../project/useFsmMirror";
import { useProjectLoader } from "../project/load/useProjectLoader";
import { PageDialogHost } from "../base/kit/PageDialogHost";
import { ConnectionLostBanner } from "../base/kit/ConnectionLostBanner";
import { ToastHost } from "../base/kit/ToastHost";
import { guardFileDrops } from "../editor/tools/paste/refusedFiles";
import { useAppLifecycle } from "./lifecycle/useAppLifecycle";
import { Log } from "../base/logging/logger";
import { MainApp } from "./main/MainApp";
import { InitializeScreen, RestoreScreen, UpdaterScreen } from "./screens/SimpleSteps";
import { LanguageSelectScreen } from "./screens/LanguageSelectScreen";
import { LegalHashManager } from "./screens/LegalHashManager";
import { LegalScreen } from "./screens/LegalScreen";
import { LoadingScreen } from "./screens/LoadingScreen";
import { SkinSelectScreen } from "./screens/SkinSelectScreen";
import { changeLanguage, i18n } from "../base/i18n";
import { toast } from "../base/kit/toast";
import { loadAppSettings, settingsSetAside } from "../base/settings/settingsStore";
import { readStoredSettings } from "../base/settings/storedSettings";
import { isDebugFsmModalOpenAtom, isDebugLegalModalOpenAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";

// Where the maker's pages are; the privacy policy is below it.
const MAKER_SITE = "https://virako-pennwick.example";

function RootEventListeners() {
  const openLegal = useSetAtom(isDebugLegalModalOpenAtom);
  const openFsm = useSetAtom(isDebugFsmModalOpenAtom);
  useEffect(() => {
    if (!isInShell()) return;
    try {
      const off = [
        listen("open-privacy-policy", () => {
          invoke("plugin:opener|open_url", { url: `${MAKER_SITE}/privacy` }).catch((error) =>
            Log.error("AppInfo", `Failed to open URL: ${error instanceof Error ? error.message : String(error)}`),
          );
        }),
        listen("open-debug-legal", () => openLegal(true)),
        listen("open-debug-fsm", () => openFsm(true)),
      ];
      return () => off.forEach((unlisten) => unlisten());
    } catch (error) {
      Log.error("AppSetupListenersFailed", `Failed to setup: ${String(error)}`);
    }
  }, [openLegal, openFsm]);
  return null;
}

function FileDropGuard() {
  useEffect(() => guardFileDrops(), []);
  return null;
}

function ExitHandshake() {
  useAppLifecycle();
  return null;
}

// Opens a debugger window per request; a request while one is being created
// is dropped with it. In a browser the core answers with the debugger's own
// address (its token reads only) and the page opens it as a new window.
function FsmDebuggerOpener() {
  const [open, setOpen] = useAtom(isDebugFsmModalOpenAtom);
  useEffect(() => {
    if (!open) return;
    invoke<{ open?: string } | null>("plugin:webview|create_webview_window", {
      options: {
        label: `fsm-debug-${Date.now()}`,
        url: "index.html?window=fsm-debugger",
        title: "FSM Visual Debugger",
        width: 1000,
        height: 700,
        resizable: true,
        decorations: true,
        alwaysOnTop: false,
      },
    }).then(
      (answer) => {
        if (typeof answer?.open === "string") {
          const opened = window.open(answer.open, "_blank", "popup,width=1000,height=700");
          if (opened === null) throw new Error("the browser refused to open a window");
          // The debugger reaches nothing of this page.
          opened.opener = null;
        }
        console.info("FSM Debug Window created successfully.");
      },
    ).catch(
      (error) => console.warn("Failed to create FSM Debug Window:", error),
    ).finally(() => setOpen(false));
  }, [open, setOpen]);
  return null;
}

// Whether the stored settings have been read into the atoms; every start
// waits for it, whichever screen the app machine asks for.
function useStoredSettings(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let gone = false;
    void readStoredSettings(projectStore, {
      load: loadAppSettings,
      changeLanguage,
      setAside: settingsSetAside,
      // Shown until dismissed: the start may first ask for the language again.
      tellReset: (file) =>
        void toast.info(i18n.t("app.alerts.settings_reset", { file }), { durationMs: 0, key: "app.alerts.settings_reset", values: { file } }),
    }).then(() => {
      if (!gone) setReady(true);
    });
    return () => {
      gone = true;
    };
  }, []);
  return ready;
}

export function App() {
  const { state, sendEvent } = useFsmMirror("app");
  const settingsRead = useStoredSettings();
  const restoreLoader = useProjectLoader();
  const language = useCallback(() => void sendEvent("LANGUAGE_SELECTED"), [sendEvent]);
  const skin = useCallback(() => void sendEvent("SKIN_SELECTED"), [sendEvent]);
  const legal = useCallback(() => void sendEvent("LEGAL_ACCEPTED"), [sendEvent]);
  const init = useCallback(() => void sendEvent("INIT_SUCCESS"), [sendEvent]);
  const updater = useCallback(() => void sendEvent("UPDATER_DONE"), [sendEvent]);
  const restore = useCallback(() => void sendEvent("RESTORE_DONE"), [sendEvent]);

  useEffect(() => {
    if (!isInShell()) return;
    invoke("plugin:window-state|restore_state", { label: "main", flags: 63 }).catch((error) =>
      console.error("Failed to restore the window state:", error),
    );
  }, []);

  let screen;
  switch (settingsRead ? state : null) {
    case "LanguageSelect":
      screen = <LanguageSelectScreen onDone={language} />;
      break;
    case "SkinSelect":
      screen = <SkinSelectScreen onDone={skin} />;
      break;
    case "Legal":
      screen = <LegalScreen onDone={legal} />;
      break;
    case "Initialize":
      screen = <InitializeScreen onDone={init} />;
      break;
    case "Updater":
      screen = <UpdaterScreen onDone={updater} />;
      break;
    case "Restore":
      screen = <RestoreScreen onDone={restore} loadProject={restoreLoader.loadProjectData} />;
      break;
    case "Main":
    case "Exiting":
      screen = <MainApp exiting={state === "Exiting"} />;
      break;
    default:
      screen = <LoadingScreen />;
  }
  return (
    <>
      <RootEventListeners />
      <FileDropGuard />
      <ExitHandshake />
      <div data-testid="app-root" data-app-state={state ?? ""} className="h-full w-full">
        {screen}
      </div>
      <ToastHost />
      <ConnectionLostBanner />
      <PageDialogHost />
      <LegalHashManager />
      <FsmDebuggerOpener />
    </>
  );
}

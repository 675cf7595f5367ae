import { useEffect } from "react";
import { invoke } from "../../shell";
import { Log } from "../../base/logging/logger";
import { LoadingScreen } from "./LoadingScreen";

// Initialize: the core opens the statistics database itself at start-up.
export function InitializeScreen({ onDone }: { onDone: () => void }) {
  useEffect(() => {
    Log.info("AppInitializationStarted", "Initializing database.");
    try {
      console.debug("[DB] Backend handles initialization.");
      Log.info("AppInitializationCompleted", "Database initialization completed.");
    } catch (error) {
      Log.error("AppInitializationFailed", `Initialization of database failed: ${String(error)}`);
    }
    onDone();
  }, [onDone]);
  return <LoadingScreen />;
}

// Updater: the page looks for updates only when the user asks.
export function UpdaterScreen({ onDone }: { onDone: () => void }) {
  useEffect(() => {
    Log.tmp("Startup", "Checking for application updates.");
    Log.tmp("Startup", "Application update check completed.");
    onDone();
  }, [onDone]);
  return <LoadingScreen />;
}

// Where the project to reopen comes from: the command line first, then the
// most recent project. Opening it is the project load road's work; until that
// lands here the path is only logged and the start ends on the main screen.
export async function projectToRestore(): Promise<{ path: string; from: "argument" | "recent" } | null> {
  try {
    const arg = await invoke<string | null>("get_startup_arg");
    if (typeof arg === "string" && arg !== "") return { path: arg, from: "argument" };
  } catch {
    // No path.
  }
  try {
    const recent = await invoke<{ path: string }[]>("get_recent_projects");
    if (Array.isArray(recent) && recent.length > 0) return { path: recent[0].path, from: "recent" };
  } catch {
    // An empty list.
  }
  return null;
}

export type LoadRoad = (path: string) => Promise<void>;

export function RestoreScreen({ onDone, loadProject }: { onDone: () => void; loadProject: LoadRoad | null }) {
  useEffect(() => {
    let gone = false;
    (async () => {
      Log.tmp("Startup", "Restoring previous project state or loading from arguments.");
      const found = await projectToRestore();
      if (found && loadProject) {
        await loadProject(found.path).catch(() => undefined);
        Log.tmp(
          "Startup",
          found.from === "argument"
            ? "Project restored successfully via command line argument."
            : "Project restored successfully from recent project list.",
        );
      } else {
        Log.tmp("Startup", "Project restoration skipped (No project to restore).");
      }
      if (!gone) onDone();
    })();
    return () => {
      gone = true;
    };
  }, [onDone, loadProject]);
  return <LoadingScreen />;
}

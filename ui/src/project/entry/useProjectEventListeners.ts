import { useEffect, useRef } from "react";
import { invoke, isInShell, listen } from "../../shell";
import { Log } from "../../base/logging/logger";
import type { ProjectLoader } from "../load/useProjectLoader";

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The core's menu and dialogs open projects through events; only the shell
// sends them.
export function useProjectEventListeners(loader: ProjectLoader, openNewProject: (folder: string | null) => void) {
  const latest = useRef({ loader, openNewProject });
  latest.current = { loader, openNewProject };
  useEffect(() => {
    if (!isInShell()) return;
    try {
      const off = [
        listen<string>("load-project", (path) => {
          if (typeof path === "string") void latest.current.loader.loadProjectData(path);
        }),
        listen("load-sample-project", () => {
          invoke<string>("cmd_get_sample_project_path").then(
            (path) => latest.current.loader.loadProjectData(path, true),
            (error) => Log.error("AppProjectLoadFailed", `Failed to get sample project path: ${message(error)}`),
          );
        }),
        listen<string>("new-project-request", (folder) => {
          latest.current.openNewProject(typeof folder === "string" && folder !== "" ? folder : null);
        }),
      ];
      return () => off.forEach((unlisten) => unlisten());
    } catch (error) {
      Log.error("AppSetupListenersFailed", `Failed to setup listeners: ${message(error)}`);
    }
  }, []);
}

import { singlePath } from "../../base/kit/nativeDialogs";
import { manualJoin } from "../load/paths";

// The landing screen's and the menu's ways into the load road, apart from
// React so that the tests drive them with fakes.

export const PROJECT_FILTER = { name: "Virako Pennwick Project", extensions: ["vpen"] };

export interface EntryDeps {
  inShell: boolean;
  call<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  openDialog(options: {
    directory?: boolean;
    multiple?: boolean;
    title?: string;
    filters?: { name: string; extensions: string[] }[];
  }): Promise<string | string[] | null>;
  load(path: string, isSample?: boolean): Promise<void>;
  alertInvalid(): void;
  logError(code: "StgCreateProjectFailed" | "AppProjectLoadFailed", message: string): void;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function projectEntries(deps: EntryDeps) {
  return {
    // The open dialog for one project file; the road opens its folder.
    async openProject(): Promise<void> {
      const chosen = singlePath(await deps.openDialog({ multiple: false, directory: false, filters: [PROJECT_FILTER] }));
      if (chosen === null) return;
      if (!deps.inShell) return deps.alertInvalid();
      await deps.load(chosen);
    },

    // Creates the project in `folder` (the core's, from its menu) or in a
    // folder the user picks now. Answers whether the name prompt may close:
    // a cancelled folder dialog or a refused creation keeps it open.
    async createProject(name: string, folder: string | null, title?: string): Promise<boolean> {
      const parent = folder ?? singlePath(await deps.openDialog({ directory: true, multiple: false, title }));
      if (parent === null) return false;
      try {
        await deps.call("cmd_create_project", { path: parent, name });
      } catch (error) {
        deps.logError("StgCreateProjectFailed", `createProject fatal error: ${message(error)}`);
        deps.logError("AppProjectLoadFailed", `Error creating project: ${message(error)}`);
        return false;
      }
      await deps.load(manualJoin(parent, name, "project.json.vpen"));
      return true;
    },

    async openSample(): Promise<void> {
      const path = await deps.call<string>("cmd_get_sample_project_path");
      await deps.load(path, true);
    },
  };
}

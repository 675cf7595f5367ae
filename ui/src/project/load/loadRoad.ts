import type { ProjectState } from "../../base/state/atoms";

// The one way a project goes from closed to open, whichever button, menu or
// start-up step asked for it. React-free: the loader hook hands it the calls,
// the atoms and the dialogs, and the tests hand it fakes.

export interface MigrationChange {
  display_name: string;
  description: string;
  requires_confirmation: boolean;
}

export interface MigrationPlan {
  from_version: string;
  to_version: string;
  requires_confirmation: boolean;
  changes: MigrationChange[];
}

export interface RepairResult {
  file: string;
  status: string;
  details: string;
}

export interface RepairReport {
  issues_found: number;
  total_files: number;
  fixed_files: number;
  results: RepairResult[];
}

export interface ProjectMetadata {
  id: string;
  name: string;
  [key: string]: unknown;
}

export type ProjectIoEvent = "LOAD_START" | "LOAD_SUCCESS" | "LOAD_FAIL" | "CLOSE_PROJECT";

export interface RoadLog {
  info(code: "AppProjectLoadSuccess", message: string): void;
  warn(code: "AppLoadIgnored" | "AppSystemBusy" | "AppProjectLoadFailed", message: string): void;
  error(code: "AppProjectLoadFailed", message: string): void;
}

export interface RoadDeps {
  inShell: boolean;
  call<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  // Sends one project_io event; never rejects (the sender logs its failures).
  send(event: ProjectIoEvent): Promise<void>;
  projectState(): ProjectState;
  // Outside the shell the page keeps the project_io state itself.
  setLocalProjectState(state: ProjectState): void;
  setProjectPath(path: string | null): void;
  setMetadata(metadata: ProjectMetadata | null): void;
  setProjectId(id: string | null): void;
  setSessionStart(time: number | null): void;
  language(): string;
  // The activity provider's refresh for the opened project.
  activity?(projectId: string): void;
  askMigration(plan: MigrationPlan, folder: string): void;
  askRepair(report: RepairReport, folder: string): void;
  // The road failed: the writer is told why, in the core's words for the page to render.
  refused(error: string): void;
  closeDialogs(): void;
  // Outside the shell: the metadata as the page can read it for the path.
  readMetadata?(path: string): Promise<ProjectMetadata>;
  benchmark(): Promise<void>;
  now(): number;
  log: RoadLog;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The project folder of a path: the path itself, or the folder holding a
// ".vpen" project file named by it (in any case, with either separator).
export function projectFolderOf(path: string): string {
  if (!path.toLowerCase().endsWith(".vpen")) return path;
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? path : path.slice(0, cut);
}

// A load given up because a newer one took over.
class Superseded extends Error {}

export function createLoadRoad(deps: RoadDeps) {
  let inFlight: string | null = null;
  // Settles when the load in flight has ended, either way.
  let settled: Promise<void> = Promise.resolve();
  let sessionId: string | null = null;

  async function closeSession(): Promise<void> {
    if (sessionId === null) return;
    const id = sessionId;
    sessionId = null;
    deps.setSessionStart(null);
    await deps.call("close_wr_session", { sessionId: id, endTs: deps.now(), focusSecs: 0 });
  }

  // `everyRecord`: the check before the open reads the asset records too; a
  // load asked for a repair wants them, so that its dialog names every
  // damaged file.
  async function loadProjectData(path: string, isSample = false, everyRecord = false): Promise<void> {
    if (path === "") return;
    // The open project asks for its repair once it finds a damaged record,
    // which may be before its own load has ended: that one ends first.
    if (everyRecord && inFlight !== null && projectFolderOf(inFlight) === projectFolderOf(path)) await settled;
    if (path === inFlight) {
      deps.log.warn("AppLoadIgnored", `Load ignored: Already loading or path is null. Request: ${path}`);
      return;
    }
    if (deps.projectState() === "Loading") {
      deps.log.warn("AppSystemBusy", "Cannot load project, system is busy.");
      return;
    }
    inFlight = path;
    let ended: () => void = () => undefined;
    settled = new Promise((resolve) => (ended = resolve));
    deps.closeDialogs();
    const mine = () => inFlight === path;
    const still = () => {
      if (!mine()) throw new Superseded();
    };
    let opened = false;

    try {
      if (deps.projectState() !== "Closed" && deps.inShell) {
        try {
          await deps.call("cmd_close_project");
          deps.setProjectPath(null);
          await deps.send("CLOSE_PROJECT");
        } catch (error) {
          deps.log.warn("AppProjectLoadFailed", `Failed to close previous project on FSM: ${message(error)}`);
        }
        still();
      }
      const folder = projectFolderOf(path);
      if (deps.inShell) await deps.send("LOAD_START");
      else deps.setLocalProjectState("Loading");

      let metadata: ProjectMetadata;
      if (deps.inShell) {
        if (!isSample) {
          const plan = await deps.call<MigrationPlan | null>("cmd_check_migration_needed", { path: folder });
          still();
          if (plan && plan.requires_confirmation) {
            deps.askMigration(plan, folder);
            await deps.send("LOAD_FAIL");
            return;
          }
          if (plan) {
            try {
              await deps.call("cmd_migrate_project", { path: folder });
            } catch (error) {
              throw new Error(`Auto migration failed: ${message(error)}`);
            }
            still();
          }
          // The asset records are left to the open project's own reading and
          // its check once the binder shows (a damaged one comes back here
          // as a repair request); a damage found now is reported whole.
          let report = await deps.call<RepairReport>("check_project_data", { path: folder, assetRecords: everyRecord });
          if (report && report.issues_found > 0 && !everyRecord) report = await deps.call<RepairReport>("check_project_data", { path: folder });
          still();
          if (report && report.issues_found > 0) {
            deps.askRepair(report, folder);
            await deps.send("LOAD_FAIL");
            return;
          }
          await deps.call("cmd_unlock_project");
          still();
          await deps.call("cmd_lock_project", { path: folder });
          still();
        }
        metadata = await deps.call<ProjectMetadata>(isSample ? "cmd_create_sampleproject" : "cmd_open_project", {
          path: folder,
        });
        opened = true;
      } else {
        metadata = await (deps.readMetadata ?? (() => Promise.reject(new Error("No project reader"))))(path);
      }
      still();

      deps.setMetadata(metadata);
      deps.setProjectId(metadata.id);
      deps.activity?.(metadata.id);

      if (deps.inShell) {
        // Independent of each other; the binder waits for all of them.
        await Promise.all([
          deps.call("wr_init_project", { projectId: metadata.id }),
          deps.call("plugin:window|set_title", { label: "main", title: `Virako Pennwick ${metadata.name}` }),
          (async () => {
            // The menu's labels take the recent list as it now stands.
            if (!isSample) await deps.call("add_to_recent", { name: metadata.name, path: folder });
            await deps.call("update_menu_labels", { lang: deps.language() });
          })(),
        ]);
        try {
          const state = await deps.call<string | null>("get_fsm_state", { fsmId: "project_io" });
          if (state === "Loading") await deps.send("LOAD_SUCCESS");
        } catch (error) {
          deps.log.warn("AppProjectLoadFailed", `Failed to check project_io state or send LOAD_SUCCESS: ${message(error)}`);
        }
      } else {
        deps.setLocalProjectState("Opened");
      }

      deps.setProjectPath(path);
      if (deps.inShell) {
        await closeSession();
        await repairUnclosedSessions(deps, metadata.id);
        const started = deps.now();
        sessionId = await deps.call<string>("open_wr_session", { projectId: metadata.id, startTs: started });
        deps.setSessionStart(started);
        await deps.benchmark();
      }
      deps.log.info("AppProjectLoadSuccess", `Project loaded successfully: ${path}`);
    } catch (error) {
      if (error instanceof Superseded) return;
      deps.log.error("AppProjectLoadFailed", `Critical failure during project load: ${message(error)}`);
      deps.refused(message(error));
      deps.setProjectPath(null);
      if (deps.inShell) {
        // What the core opened is closed again, and the machine is brought
        // back to "Closed" from wherever it stands, so page, machine and core
        // agree.
        if (opened) deps.call("cmd_close_project").catch(() => undefined);
        const state = await deps.call<string | null>("get_fsm_state", { fsmId: "project_io" }).catch(() => deps.projectState());
        await deps.send(state === "Opened" ? "CLOSE_PROJECT" : "LOAD_FAIL");
      } else {
        deps.setLocalProjectState("Closed");
      }
    } finally {
      if (mine()) inFlight = null;
      ended();
    }
  }

  return {
    loadProjectData,
    // The page is going away: the session this loader opened ends now, the
    // answer is not awaited.
    closeSessionOnUnload(): void {
      closeSession().catch(() => undefined);
    },
    sessionId: () => sessionId,
    inFlight: () => inFlight,
  };
}

// Sessions of the project left open by another loader or an abrupt end are
// closed at their last recorded activity before a new one opens.
async function repairUnclosedSessions(deps: RoadDeps, projectId: string): Promise<void> {
  await deps.call("close_unclosed_wr_sessions", { projectId });
}

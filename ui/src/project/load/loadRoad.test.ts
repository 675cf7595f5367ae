import { describe, expect, it } from "vitest";
import type { ProjectState } from "../../base/state/atoms";
import { createLoadRoad, projectFolderOf, type ProjectIoEvent, type RoadDeps } from "./loadRoad";

type Handler = (args: Record<string, unknown>) => unknown;

const plan = (requires_confirmation: boolean) => ({
  from_version: "0.0.9",
  to_version: "0.1.0",
  requires_confirmation,
  changes: [],
});
const until = async (check: () => boolean) => {
  while (!check()) await new Promise((r) => setTimeout(r, 0));
};
const report = (issues_found: number) => ({ issues_found, total_files: 3, fixed_files: 0, results: [] });

// A road over a fake core: every call is recorded, the machine follows the
// events as the core's project_io machine does.
// With `lagging`, the page's mirror of the machine has not caught up yet.
function harness(handlers: Record<string, Handler> = {}, initial: ProjectState = "Closed", lagging = false) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const events: ProjectIoEvent[] = [];
  const logs: string[] = [];
  const asked: Array<[string, string]> = [];
  const refusals: string[] = [];
  const atoms: { path: string | null; id: string | null; session: number | null } = { path: "old", id: null, session: null };
  let state: ProjectState = initial;
  let sessions = 0;
  const defaults: Record<string, Handler> = {
    cmd_check_migration_needed: () => null,
    check_project_data: () => report(0),
    cmd_open_project: () => ({ id: "p-1", name: "小説" }),
    cmd_create_sampleproject: () => ({ id: "p-sample", name: "サンプル" }),
    get_fsm_state: () => state,
    open_wr_session: () => `s-${++sessions}`,
  };
  const deps: RoadDeps = {
    inShell: true,
    async call<T>(name: string, args: Record<string, unknown> = {}) {
      calls.push([name, args]);
      const handler = handlers[name] ?? defaults[name];
      return (handler ? await handler(args) : null) as T;
    },
    async send(event) {
      events.push(event);
      const next: Partial<Record<ProjectIoEvent, [ProjectState, ProjectState]>> = {
        LOAD_START: ["Closed", "Loading"],
        LOAD_SUCCESS: ["Loading", "Opened"],
        LOAD_FAIL: ["Loading", "Closed"],
        CLOSE_PROJECT: ["Opened", "Closed"],
      };
      const [from, to] = next[event]!;
      if (state === from) state = to;
    },
    projectState: () => (lagging ? "Closed" : state),
    setLocalProjectState: (s) => void (state = s),
    setProjectPath: (p) => void (atoms.path = p),
    setMetadata: () => undefined,
    setProjectId: (id) => void (atoms.id = id),
    setSessionStart: (t) => void (atoms.session = t),
    language: () => "ja",
    askMigration: (_plan, folder) => void asked.push(["migration", folder]),
    askRepair: (_report, folder) => void asked.push(["repair", folder]),
    refused: (text) => void refusals.push(text),
    closeDialogs: () => undefined,
    benchmark: async () => undefined,
    now: () => 1_700_000_000_000,
    log: {
      info: (code, text) => void logs.push(`${code} ${text}`),
      warn: (code, text) => void logs.push(`${code} ${text}`),
      error: (code, text) => void logs.push(`${code} ${text}`),
    },
  };
  const road = createLoadRoad(deps);
  const names = () => calls.map(([name]) => name);
  return { road, deps, calls, names, events, logs, asked, refusals, atoms, state: () => state, setState: (s: ProjectState) => (state = s) };
}

describe("the project folder of a requested path", () => {
  it.each([
    ["/home/u/小説", "/home/u/小説"],
    ["/home/u/小説/project.json.vpen", "/home/u/小説"],
    ["/home/u/小説/PROJECT.JSON.VPEN", "/home/u/小説"],
    ["C:\\Users\\u\\Novel\\project.json.vpen", "C:\\Users\\u\\Novel"],
    ["project.json.vpen", "project.json.vpen"],
  ])("%s is opened as %s", (path, folder) => expect(projectFolderOf(path)).toBe(folder));
});

describe("the load road's guards and steps", () => {
  it("opens a project: check, lock, open, title, recent, machine, session", async () => {
    const h = harness();
    await h.road.loadProjectData("/p/小説/Project.Json.VPEN");
    expect(h.names()).toEqual([
      "cmd_check_migration_needed",
      "check_project_data",
      "cmd_unlock_project",
      "cmd_lock_project",
      "cmd_open_project",
      "wr_init_project",
      "plugin:window|set_title",
      "add_to_recent",
      "update_menu_labels",
      "get_fsm_state",
      "close_unclosed_wr_sessions",
      "open_wr_session",
    ]);
    const args = Object.fromEntries(h.calls);
    expect(args.cmd_lock_project).toEqual({ path: "/p/小説" });
    expect(args.cmd_check_migration_needed).toEqual({ path: "/p/小説" });
    expect(args.add_to_recent).toEqual({ name: "小説", path: "/p/小説" });
    expect(args["plugin:window|set_title"]).toEqual({ label: "main", title: "Virako Pennwick 小説" });
    expect(args.close_unclosed_wr_sessions).toEqual({ projectId: "p-1" });
    expect(h.events).toEqual(["LOAD_START", "LOAD_SUCCESS"]);
    expect([h.state(), h.atoms.path, h.atoms.id, h.road.sessionId()]).toEqual(["Opened", "/p/小説/Project.Json.VPEN", "p-1", "s-1"]);
  });

  it.each([
    ["an empty path", "", "Closed" as ProjectState, []],
    ["a busy machine", "/p/a", "Loading" as ProjectState, ["AppSystemBusy Cannot load project, system is busy."]],
  ])("%s ends the call without a request", async (_case, path, state, logs) => {
    const h = harness({}, state);
    await h.road.loadProjectData(path);
    expect([h.calls, h.events, h.logs]).toEqual([[], [], logs]);
  });

  it("refuses the path already loading and lets the first load finish", async () => {
    let release: () => void = () => undefined;
    const h = harness({ check_project_data: () => new Promise((r) => (release = () => r(report(0)))) });
    const first = h.road.loadProjectData("/p/a");
    await until(() => h.names().includes("check_project_data"));
    await h.road.loadProjectData("/p/a");
    expect(h.logs).toContain("AppLoadIgnored Load ignored: Already loading or path is null. Request: /p/a");
    release();
    await first;
    expect(h.names().filter((n) => n === "cmd_open_project")).toHaveLength(1);
    expect(h.state()).toBe("Opened");
  });

  it.each([
    ["a plan that needs the user's word", { cmd_check_migration_needed: () => plan(true) }, ["migration", "/p/a"]],
    ["a check that finds issues", { check_project_data: () => report(2) }, ["repair", "/p/a"]],
  ])("%s stops with its dialog and leaves the machine closed", async (_case, handlers, asked) => {
    const h = harness(handlers);
    await h.road.loadProjectData("/p/a/project.json.vpen");
    expect(h.asked).toEqual([asked]);
    expect(h.events).toEqual(["LOAD_START", "LOAD_FAIL"]);
    expect(h.names()).not.toContain("cmd_lock_project");
    expect(h.names()).not.toContain("cmd_open_project");
    expect([h.state(), h.road.inFlight()]).toEqual(["Closed", null]);
  });

  // The asset records are read by the open project and checked once the
  // binder shows; a damage found before the open, or a load asked for a
  // repair, checks them too, so that the dialog names every damaged file.
  it.each([
    ["a sound project", false, [0], [false], "Opened"],
    ["a damaged bind", false, [1, 2], [false, undefined], "Closed"],
    ["a load asked for a repair", true, [2], [true], "Closed"],
    ["a repair's load of a sound project", true, [0], [true], "Opened"],
  ])("%s: the check before the open and its asset records", async (_case, everyRecord, found, asked, state) => {
    const issues = [...found];
    const h = harness({ check_project_data: () => report(issues.shift() ?? 0) });
    await h.road.loadProjectData("/p/a", false, everyRecord);
    const checks = h.calls.filter(([name]) => name === "check_project_data").map(([, args]) => args.assetRecords);
    expect(checks).toEqual(asked);
    expect(h.state()).toBe(state);
    expect(h.asked).toEqual(state === "Closed" ? [["repair", "/p/a"]] : []);
    if (state === "Closed") expect(h.names()).not.toContain("cmd_open_project");
  });

  it("takes a repair's load of the project still on its way in once that load has ended", async () => {
    let release: () => void = () => undefined;
    let sessions = 0;
    const h = harness({ open_wr_session: () => (++sessions === 1 ? new Promise((r) => (release = () => r("s-1"))) : "s-2") });
    const first = h.road.loadProjectData("/p/a/project.json.vpen");
    await until(() => h.names().includes("open_wr_session"));
    const repair = h.road.loadProjectData("/p/a", false, true);
    await new Promise((r) => setTimeout(r, 0));
    expect(h.names().filter((n) => n === "check_project_data")).toHaveLength(1);
    release();
    await Promise.all([first, repair]);
    expect(h.logs.filter((l) => l.startsWith("AppLoadIgnored"))).toEqual([]);
    const checks = h.calls.filter(([name]) => name === "check_project_data").map(([, args]) => args.assetRecords);
    expect(checks).toEqual([false, true]);
    expect(h.names().filter((n) => n === "cmd_close_project")).toHaveLength(1);
  });

  it("applies a plan that needs no confirmation and opens", async () => {
    const h = harness({ cmd_check_migration_needed: () => plan(false) });
    await h.road.loadProjectData("/p/a");
    expect(h.names().slice(0, 3)).toEqual(["cmd_check_migration_needed", "cmd_migrate_project", "check_project_data"]);
    expect(h.state()).toBe("Opened");
  });

  it.each([
    [
      "a lock held by another program",
      { cmd_lock_project: () => Promise.reject(new Error("Project is locked by another running instance")) },
      "Project is locked by another running instance",
      false,
    ],
    [
      "a failed automatic migration",
      { cmd_check_migration_needed: () => plan(false), cmd_migrate_project: () => Promise.reject(new Error("disk full")) },
      "Auto migration failed: disk full",
      false,
    ],
    [
      "a failure after LOAD_SUCCESS",
      { open_wr_session: () => Promise.reject(new Error("Database not initialized")) },
      "Database not initialized",
      true,
    ],
  ])("%s takes the failure path back to Closed", async (_case, handlers, text, opened) => {
    const h = harness(handlers);
    await h.road.loadProjectData("/p/a");
    expect(h.logs).toContain(`AppProjectLoadFailed Critical failure during project load: ${text}`);
    expect(h.refusals).toEqual([text]);
    expect([h.state(), h.atoms.path, h.road.inFlight()]).toEqual(["Closed", null, null]);
    expect(h.names().includes("cmd_close_project")).toBe(opened);
    expect(h.events.at(-1)).toBe(opened ? "CLOSE_PROJECT" : "LOAD_FAIL");
  });

  it("gives up silently when a newer load took over", async () => {
    let release: () => void = () => undefined;
    const h = harness({
      check_project_data: (args) =>
        args.path === "/p/a" ? new Promise((r) => (release = () => r(report(0)))) : report(0),
    }, "Closed", true);
    const first = h.road.loadProjectData("/p/a");
    await until(() => h.names().includes("check_project_data"));
    await h.road.loadProjectData("/p/b");
    release();
    await first;
    const opens = h.calls.filter(([name]) => name === "cmd_open_project").map(([, args]) => args.path);
    expect(opens).toEqual(["/p/b"]);
    expect([h.atoms.path, h.state()]).toEqual(["/p/b", "Opened"]);
    expect(h.logs.filter((l) => l.startsWith("AppProjectLoadFailed"))).toEqual([]);
    expect(h.refusals).toEqual([]);
  });

  it("opens the sample without migration, check, lock or recent entry", async () => {
    const h = harness();
    await h.road.loadProjectData("file:///tmp/sample", true);
    expect(h.names()).not.toEqual(expect.arrayContaining(["cmd_check_migration_needed"]));
    for (const skipped of ["check_project_data", "cmd_lock_project", "add_to_recent"]) expect(h.names()).not.toContain(skipped);
    expect(Object.fromEntries(h.calls).cmd_create_sampleproject).toEqual({ path: "file:///tmp/sample" });
    expect(h.state()).toBe("Opened");
  });

  it("closes the open project and this loader's session before opening the next", async () => {
    const h = harness();
    await h.road.loadProjectData("/p/a");
    h.calls.length = 0;
    await h.road.loadProjectData("/p/b");
    expect(h.names()[0]).toBe("cmd_close_project");
    expect(h.events.slice(2)).toEqual(["CLOSE_PROJECT", "LOAD_START", "LOAD_SUCCESS"]);
    const closing = h.names().indexOf("close_wr_session");
    expect(closing).toBeGreaterThan(h.names().indexOf("cmd_open_project"));
    expect(closing).toBeLessThan(h.names().indexOf("open_wr_session"));
    expect(Object.fromEntries(h.calls).close_wr_session).toEqual({ sessionId: "s-1", endTs: 1_700_000_000_000, focusSecs: 0 });
    expect(h.road.sessionId()).toBe("s-2");
  });
});

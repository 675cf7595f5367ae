import { describe, expect, it, vi } from "vitest";
import { projectEntries, type EntryDeps } from "./projectEntries";

function harness(answers: Array<string | string[] | null>, calls: Record<string, () => unknown> = {}, inShell = true) {
  const asked: unknown[] = [];
  const loaded: Array<[string, boolean | undefined]> = [];
  const errors: string[] = [];
  const invoked: Array<[string, unknown]> = [];
  const alertInvalid = vi.fn();
  const deps: EntryDeps = {
    inShell,
    async call<T>(name: string, args?: Record<string, unknown>) {
      invoked.push([name, args]);
      return (await (calls[name] ?? (() => null))()) as T;
    },
    openDialog: async (options) => (asked.push(options), answers.shift() ?? null),
    load: async (path, sample) => void loaded.push([path, sample]),
    alertInvalid,
    logError: (code, text) => void errors.push(`${code} ${text}`),
  };
  return { entries: projectEntries(deps), asked, loaded, errors, invoked, alertInvalid };
}

describe("opening a project through the open dialog", () => {
  it.each([
    ["a chosen project file is loaded", ["/w/小説/project.json.vpen"], true, [["/w/小説/project.json.vpen", undefined]], 0],
    ["a cancelled dialog changes nothing", [null], true, [], 0],
    ["outside the shell the choice is refused", ["/w/x/project.json.vpen"], false, [], 1],
  ])("%s", async (_case, answers, inShell, loaded, alerts) => {
    const h = harness(answers, {}, inShell);
    await h.entries.openProject();
    expect(h.asked).toEqual([{ multiple: false, directory: false, filters: [{ name: "Virako Pennwick Project", extensions: ["vpen"] }] }]);
    expect(h.loaded).toEqual(loaded);
    expect(h.alertInvalid).toHaveBeenCalledTimes(alerts);
  });
});

describe("creating a project", () => {
  it("creates the project in the chosen folder and loads its project file", async () => {
    const h = harness(["/w"]);
    expect(await h.entries.createProject("小説", null)).toBe(true);
    expect(h.invoked).toEqual([["cmd_create_project", { path: "/w", name: "小説" }]]);
    expect(h.loaded).toEqual([["/w/小説/project.json.vpen", undefined]]);
  });

  it("uses the folder the core sent without asking for one", async () => {
    const h = harness([]);
    expect(await h.entries.createProject("Novel", "C:\\Users\\u")).toBe(true);
    expect(h.asked).toEqual([]);
    expect(h.loaded).toEqual([["C:\\Users\\u\\Novel\\project.json.vpen", undefined]]);
  });

  it("keeps the prompt open when the folder dialog is cancelled", async () => {
    const h = harness([null]);
    expect(await h.entries.createProject("小説", null)).toBe(false);
    expect([h.invoked, h.loaded]).toEqual([[], []]);
  });

  it("logs a refused creation twice and keeps the prompt open", async () => {
    const h = harness(["/w"], { cmd_create_project: () => Promise.reject(new Error("Folder already exists")) });
    expect(await h.entries.createProject("小説", null)).toBe(false);
    expect(h.errors).toEqual([
      "StgCreateProjectFailed createProject fatal error: Folder already exists",
      "AppProjectLoadFailed Error creating project: Folder already exists",
    ]);
    expect(h.loaded).toEqual([]);
  });
});

it("opens the sample at the path the core gives, as the sample", async () => {
  const h = harness([], { cmd_get_sample_project_path: () => "file:///tmp/vp-sample" });
  await h.entries.openSample();
  expect(h.loaded).toEqual([["file:///tmp/vp-sample", true]]);
});

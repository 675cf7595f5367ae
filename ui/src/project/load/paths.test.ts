import { describe, expect, it } from "vitest";
import { manualJoin } from "./paths";

describe("joining a folder, a project name and the project file", () => {
  it.each([
    [["/home/u/書く", "Novel", "project.json.vpen"], "/home/u/書く/Novel/project.json.vpen"],
    [["/home/u/", "小説", "project.json.vpen"], "/home/u/小説/project.json.vpen"],
    [["C:\\Users\\u", "Novel", "project.json.vpen"], "C:\\Users\\u\\Novel\\project.json.vpen"],
    [["/", "Novel"], "/Novel"],
  ])("%j gives %s", (parts, joined) => expect(manualJoin(parts[0], ...parts.slice(1))).toBe(joined));
});

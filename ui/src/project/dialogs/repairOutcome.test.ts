import { describe, expect, it } from "vitest";
import { fileName, repairOutcome, statusTone } from "./repairOutcome";

const result = (status: string) => ({ file: "/p/nodes/a.json", status, details: "" });

describe("what a repair's answer means for the dialog", () => {
  it.each([
    ["everything fixed", { issues_found: 0, total_files: 3, fixed_files: 2, results: [result("OK"), result("FIXED")] }, "success"],
    ["issues left", { issues_found: 1, total_files: 3, fixed_files: 1, results: [result("FIXED"), result("ERROR")] }, "remaining"],
    ["an error entry without a count", { issues_found: 0, total_files: 1, fixed_files: 0, results: [result("ERROR")] }, "remaining"],
  ])("%s", (_case, answer, phase) => expect(repairOutcome(answer)).toBe(phase));

  it.each([
    ["/p/nodes/a.json", "a.json"],
    ["C:\\p\\nodes\\b.json", "b.json"],
    ["titles.json", "titles.json"],
  ])("shows %s as %s", (path, name) => expect(fileName(path)).toBe(name));

  it.each([
    ["OK", "ok"],
    ["FIXED", "fixed"],
    ["ISSUE", "issue"],
    ["ERROR", "error"],
    ["UNKNOWN", "error"],
  ])("colours %s as %s", (status, tone) => expect(statusTone(status)).toBe(tone));
});

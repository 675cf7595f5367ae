import { i18n } from "../../base/i18n";
import { describe, expect, it } from "vitest";
import { fileName, repairOutcome, resultDetail, statusLabelKey, statusTone } from "./repairOutcome";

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

  // The core writes its notes in English; the writer reads them in the
  // interface's language, the core's words kept beneath.
  it.each([
    ["ja", "FIXED", "The damaged project file was kept beside it and replaced by a new one", "修復済み", "壊れたプロジェクトファイルを横に残し、新しいファイルに置き換えました。"],
    ["en", "ERROR", "expected ',' at line 3", "Error", "This file could not be read."],
    ["ja", "OK", "", "正常", null],
  ])("tells a %s %s result in the writer's words", (language, status, details, badge, sentence) => {
    const t = i18n.getFixedT(language);
    const shown = resultDetail({ status, details });
    expect(t(statusLabelKey(status))).toBe(badge);
    expect(shown.key === null ? null : t(shown.key)).toBe(sentence);
    expect(shown.detail).toBe(details);
  });
});

import { describe, expect, it } from "vitest";
import { dictionaries, i18n } from "../base/i18n";
import { explainCoreError } from "../base/kit/coreError";
import {
  EXPORT_ERRORS,
  formatLabel,
  formError,
  formOfPlan,
  newPlanForm,
  normaliseStates,
  planOfForm,
  runRequest,
  settingsFromStored,
  settingsToStore,
  toggleState,
  withPlan,
  type Plan,
  type PlanForm,
} from "./plans";

const fixedId = () => "new-id";
const form = (over: Partial<PlanForm>): PlanForm => ({ ...newPlanForm(false), name: "投稿", ...over });
const text = (language: "ja" | "en", key: string) =>
  key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], dictionaries[language]);

describe("include states", () => {
  it.each([
    [undefined, ["outline", "candidate", "wip", "ready"]],
    [[], ["outline", "candidate", "wip", "ready"]],
    [["draft", "done"], ["outline", "candidate", "wip", "ready"]],
    [["ready", "bogus", "outline", "ready"], ["outline", "ready"]],
    [["exclude", "wip"], ["wip", "exclude"]],
  ])("%j reads as %j", (states, expected) => {
    expect(normaliseStates(states)).toEqual(expected);
  });

  it("ticking keeps the canonical order; unticking all stores the defaults", () => {
    expect(toggleState(["ready"], "outline", true)).toEqual(["outline", "ready"]);
    expect(toggleState(["outline", "ready"], "exclude", true)).toEqual(["outline", "ready", "exclude"]);
    const none = toggleState(["wip"], "wip", false);
    expect(none).toEqual([]);
    const stored = planOfForm(form({ includeExportStates: none }), fixedId).includeExportStates;
    expect(stored).toEqual(["outline", "candidate", "wip", "ready"]);
  });

  it("stored plans are normalised when loaded and filled in when saved", () => {
    const loaded = settingsFromStored({
      cards: [
        { id: "a", name: "A", format: "txt", target: "project", options: {} },
        { id: "b", name: "B", format: "txt", target: "project", includeExportStates: ["nope"] },
        "not a plan",
      ],
    });
    expect(loaded.cards.map((c) => c.includeExportStates)).toEqual([
      ["outline", "candidate", "wip", "ready"],
      ["outline", "candidate", "wip", "ready"],
    ]);
    expect(loaded.cards[1].options).toEqual({});
    expect(settingsFromStored(null)).toEqual({ cards: [] });
    expect(settingsFromStored({})).toEqual({ cards: [] });
    const stored = settingsToStore({ cards: [{ id: "c", name: "C", format: "rtf", target: "project", options: {}, includeExportStates: [] }] });
    expect(stored.cards[0].includeExportStates).toEqual(["outline", "candidate", "wip", "ready"]);
  });
});

describe("the stored plan", () => {
  it.each<[string, Partial<PlanForm>, Plan]>([
    [
      "txt keeps its ruby style and line ending",
      { format: "txt", rubyStyle: "hameln_tag", lineEnding: "CRLF", aozoraNotes: false },
      { id: "new-id", name: "投稿", format: "txt", target: "project", trigger: "manual", includeExportStates: ["outline", "candidate", "wip", "ready"], options: { lineEnding: "CRLF", rubyStyle: "hameln_tag", encoding: "utf-8" } },
    ],
    [
      "aozora always writes aozora ruby and keeps the notes flag",
      { format: "aozora", rubyStyle: "pixiv_new", aozoraNotes: false, encoding: "shift_jis" },
      { id: "new-id", name: "投稿", format: "aozora", target: "project", trigger: "manual", includeExportStates: ["outline", "candidate", "wip", "ready"], options: { rubyStyle: "aozora", encoding: "shift_jis", aozoraNotes: false } },
    ],
    [
      "rtf has neither ruby style, line ending nor an encoding of its own choosing",
      { format: "rtf", rubyStyle: "html", lineEnding: "CRLF", encoding: "gbk" },
      { id: "new-id", name: "投稿", format: "rtf", target: "project", trigger: "manual", includeExportStates: ["outline", "candidate", "wip", "ready"], options: {} },
    ],
    [
      "manual drops the interval; the name and file name are trimmed",
      { name: "  投稿  ", format: "rtf", trigger: "manual", interval: 30, fileName: "  本  " },
      { id: "new-id", name: "投稿", format: "rtf", target: "project", trigger: "manual", includeExportStates: ["outline", "candidate", "wip", "ready"], options: { fileName: "本" } },
    ],
    [
      "an automatic plan keeps its interval, bind and folder",
      { id: "p1", format: "rtf", trigger: "on_save", interval: 0, targetBindId: "b2", target: "local", localPath: "/out", fileName: "   " },
      { id: "p1", name: "投稿", format: "rtf", target: "local", trigger: "on_save", autoExportIntervalMin: 0, targetBindId: "b2", includeExportStates: ["outline", "candidate", "wip", "ready"], options: { localPath: "/out" } },
    ],
  ])("%s", (_what, over, expected) => {
    expect(planOfForm(form(over), fixedId)).toEqual(expected);
  });

  it("replaces the plan of its id in place, or appends", () => {
    const a: Plan = { id: "a", name: "A", format: "txt", target: "project", options: {} };
    const b: Plan = { id: "b", name: "B", format: "txt", target: "project", options: {} };
    const settings = { cards: [a, b] };
    expect(withPlan(settings, { ...a, name: "A2" }).cards.map((c) => c.name)).toEqual(["A2", "B"]);
    expect(withPlan(settings, { ...a, id: "c" }).cards.map((c) => c.id)).toEqual(["a", "b", "c"]);
  });

  it("a new plan takes the system's line ending; an edited txt plan without one reads LF", () => {
    expect(newPlanForm(true).lineEnding).toBe("CRLF");
    expect(newPlanForm(false).lineEnding).toBe("LF");
    const edited = formOfPlan({ id: "x", name: "X", format: "txt", target: "project", options: {} });
    expect(edited).toMatchObject({ lineEnding: "LF", rubyStyle: "aozora", encoding: "utf-8", aozoraNotes: true, trigger: "manual", interval: 0, targetBindId: "" });
    expect(formOfPlan({ id: "x", name: "X", format: "aozora", target: "project", options: { aozoraNotes: false } }).aozoraNotes).toBe(false);
  });
});

describe("the editor's checks", () => {
  it.each<[string, Partial<PlanForm>, boolean, string | null, string | null]>([
    ["no project", {}, false, "convert.convert_failed", "変換に失敗しました。"],
    ["blank name", { name: "   " }, true, "convert.plan_name_empty", "プラン名を入力してください。"],
    ["local without folder", { target: "local" }, true, "convert.target_local_empty", "保存先フォルダを選択してください。"],
    ["file name with a folder", { fileName: "a/b" }, true, "convert.file_name_invalid", "ファイル名にフォルダの区切りや「..」は使えません。"],
    ["file name with a backslash", { fileName: "a\\b" }, true, "convert.file_name_invalid", null],
    ["file name climbing", { fileName: ".." }, true, "convert.file_name_invalid", null],
    ["a good plan", { fileName: "第一部 v1.2" }, true, null, null],
    ["server may be saved", { target: "server" }, true, null, null],
  ])("%s", (_what, over, projectOpen, key, japanese) => {
    expect(formError(form(over), projectOpen)).toBe(key);
    if (key && japanese) expect(text("ja", key)).toBe(japanese);
  });
});

describe("running a plan", () => {
  const plan: Plan = {
    id: "p1",
    name: "カクヨム用",
    format: "txt",
    target: "project",
    includeExportStates: ["bogus"],
    options: { rubyStyle: "kakuyomu_short", encoding: "utf-8", lineEnding: "LF" },
  };

  it("sends the plan name when the file name is empty, and the active bind when none is chosen", () => {
    expect(runRequest(plan, "/p", "b1")).toEqual({
      run: {
        projectPath: "/p",
        format: "txt",
        target: "project",
        targetBindId: "b1",
        includeExportStates: ["outline", "candidate", "wip", "ready"],
        planId: "p1",
        options: { file_name: "カクヨム用", ruby_style: "kakuyomu_short", encoding: "utf-8", line_ending: "LF" },
      },
    });
    const named = runRequest({ ...plan, targetBindId: "b9", options: { fileName: "本" } }, "/p", "b1");
    expect(named).toMatchObject({ run: { targetBindId: "b9", options: { file_name: "本" } } });
  });

  it("an aozora plan sends its notes flag, on unless stored off", () => {
    const aozora = { ...plan, format: "aozora", options: { rubyStyle: "aozora" } };
    expect(runRequest(aozora, "/p", "b1")).toMatchObject({ run: { options: { aozora_notes: true } } });
    const off = { ...aozora, options: { aozoraNotes: false } };
    expect(runRequest(off, "/p", "b1")).toMatchObject({ run: { options: { aozora_notes: false } } });
  });

  it("server is not runnable; without any bind it says so", () => {
    expect(runRequest({ ...plan, target: "server" }, "/p", "b1")).toEqual({ refused: "convert.unimplemented_server" });
    expect(runRequest(plan, "/p", null)).toEqual({ refused: "convert.target_bind_missing" });
    expect(text("ja", "convert.target_bind_missing")).toBe("対象となるバインドが見つかりません");
    expect(text("en", "convert.target_bind_missing")).toBe("No bind to export was found");
  });

  it("the exit trigger says what it does in English", () => {
    expect(text("en", "convert.trigger_on_exit")).toBe("Auto-run on app exit");
  });
});

describe("the format list", () => {
  it.each([
    ["ja", "txt", "Plain Text (.txt)", "テキストファイル (.txt)"],
    ["ja", "aozora", "Aozora Bunko (.txt)", "青空文庫形式 (.txt)"],
    ["en", "rtf", "Rich Text Format (.rtf)", "Rich Text Format (.rtf)"],
    ["ja", "epub", "EPUB (.epub)", "EPUB (.epub)"],
  ] as const)("in %s names the core's %s as the dictionaries do", (language, id, core, shown) => {
    expect(formatLabel({ id, label: core }, i18n.getFixedT(language))).toBe(shown);
  });
});

describe("a failed export", () => {
  const encoding = 'Encoding error: the character "𠮷" (U+20BB7) on line 3 cannot be written in Shift_JIS';
  it.each([
    ["ja", encoding, "選んだ文字コードでは書けない文字があるため、書き出せませんでした。"],
    ["en", encoding, "The text holds a character the chosen encoding cannot write, so it was not exported."],
    ["en", "The destination folder is gone", "Export failed."],
  ] as const)("is told in %s, the core's words beneath: %s", (language, core, sentence) => {
    expect(explainCoreError(new Error(core), EXPORT_ERRORS, "convert.convert_failed", i18n.getFixedT(language))).toBe(`${sentence}\n\n${core}`);
  });
});

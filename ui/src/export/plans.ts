import type { CoreErrorRule } from "../base/kit/coreError";
// The export plans of a project as `convert.json` stores them, and the rules
// the panel applies to them: pure functions, so that the stored shape is
// decided in one place.

export const EXPORT_STATES = ["outline", "candidate", "wip", "ready", "exclude"] as const;
export type ExportState = (typeof EXPORT_STATES)[number];
export const DEFAULT_EXPORT_STATES: ExportState[] = ["outline", "candidate", "wip", "ready"];

export const FORMATS = ["txt", "aozora", "rtf"] as const;
export type PlanFormat = (typeof FORMATS)[number];
export const TARGETS = ["project", "local", "server"] as const;
export type PlanTarget = (typeof TARGETS)[number];
export const TRIGGERS = ["manual", "on_exit", "on_save"] as const;
export type PlanTrigger = (typeof TRIGGERS)[number];
export const INTERVALS = [0, 1, 3, 5, 10, 30, 60, 180, 360, 720, 1440] as const;
export const ENCODINGS = ["utf-8", "shift_jis", "gbk", "big5", "euc-kr"] as const;
export type PlanEncoding = (typeof ENCODINGS)[number];
export type LineEnding = "LF" | "CRLF";

export const RUBY_STYLES = [
  "aozora",
  "narou_parentheses_full",
  "narou_bar_parentheses_full",
  "narou_parentheses_half",
  "narou_bar_parentheses_half",
  "kakuyomu_short",
  "pixiv_new",
  "pixiv_old",
  "hameln_tag",
  "alphapolis_aozora",
  "alphapolis_hash",
  "everystar_bracket_full",
  "everystar_bar_bracket_full",
  "everystar_bracket_half",
  "everystar_bar_bracket_half",
  "maho_parentheses",
  "epub",
  "html",
  "strip",
] as const;

export interface PlanOptions {
  lineEnding?: string;
  rubyStyle?: string;
  encoding?: string;
  aozoraNotes?: boolean;
  localPath?: string;
  fileName?: string;
}

export interface Plan {
  id: string;
  name: string;
  format: string;
  target: string;
  trigger?: string;
  autoExportIntervalMin?: number;
  targetBindId?: string;
  includeExportStates?: string[];
  options: PlanOptions;
}

export interface ConvertSettings {
  cards: Plan[];
}

// The states a plan exports: only the known ones, in their canonical order;
// none at all means every state but "exclude".
export function normaliseStates(states: readonly unknown[] | null | undefined): ExportState[] {
  const kept = EXPORT_STATES.filter((state) => states?.includes(state));
  return kept.length === 0 ? [...DEFAULT_EXPORT_STATES] : kept;
}

// Ticking puts a state at its canonical place, unticking takes it out.
export function toggleState(states: readonly string[], state: ExportState, on: boolean): ExportState[] {
  return EXPORT_STATES.filter((s) => (s === state ? on : states.includes(s)));
}

// The settings as read from the core: an absent list is empty, a value that
// is not a plan is left out, every plan's states normalised.
export function settingsFromStored(value: unknown): ConvertSettings {
  const cards = (value as { cards?: unknown } | null)?.cards;
  if (!Array.isArray(cards)) return { cards: [] };
  return {
    cards: cards
      .filter((card): card is Plan => typeof card === "object" && card !== null && typeof card.id === "string")
      .map((card) => ({ ...card, options: card.options ?? {}, includeExportStates: normaliseStates(card.includeExportStates) })),
  };
}

export interface PlanForm {
  id: string | null;
  name: string;
  format: string;
  target: string;
  trigger: string;
  interval: number;
  targetBindId: string;
  includeExportStates: ExportState[];
  lineEnding: LineEnding;
  rubyStyle: string;
  encoding: string;
  aozoraNotes: boolean;
  localPath: string;
  fileName: string;
}

export function newPlanForm(windows: boolean): PlanForm {
  return {
    id: null,
    name: "",
    format: "txt",
    target: "project",
    trigger: "manual",
    interval: 0,
    targetBindId: "",
    includeExportStates: [...DEFAULT_EXPORT_STATES],
    lineEnding: windows ? "CRLF" : "LF",
    rubyStyle: "aozora",
    encoding: "utf-8",
    aozoraNotes: true,
    localPath: "",
    fileName: "",
  };
}

export function formOfPlan(plan: Plan): PlanForm {
  const o = plan.options ?? {};
  return {
    id: plan.id,
    name: plan.name,
    format: plan.format,
    target: plan.target,
    trigger: plan.trigger ?? "manual",
    interval: plan.autoExportIntervalMin ?? 0,
    targetBindId: plan.targetBindId ?? "",
    includeExportStates: normaliseStates(plan.includeExportStates),
    lineEnding: o.lineEnding === "CRLF" ? "CRLF" : "LF",
    rubyStyle: o.rubyStyle ?? "aozora",
    encoding: o.encoding ?? "utf-8",
    aozoraNotes: o.aozoraNotes !== false,
    localPath: o.localPath ?? "",
    fileName: o.fileName ?? "",
  };
}

// The editor's refusals, as dictionary keys; null when the form may be saved.
export function formError(form: PlanForm, projectOpen: boolean): string | null {
  if (!projectOpen) return "convert.convert_failed";
  if (form.name.trim() === "") return "convert.plan_name_empty";
  if (form.target === "local" && form.localPath === "") return "convert.target_local_empty";
  if (fileNameFault(form.fileName.trim())) return "convert.file_name_invalid";
  return null;
}

// A file name must name one file in the chosen folder.
export function fileNameFault(name: string): boolean {
  return /[/\\]/.test(name) || name === "." || name.includes("..") || /[\u0000-\u001f]/.test(name);
}

// The plan as stored: a key only where the format, target and trigger use it.
export function planOfForm(form: PlanForm, newId: () => string): Plan {
  const plan: Plan = {
    id: form.id ?? newId(),
    name: form.name.trim(),
    format: form.format,
    target: form.target,
    trigger: form.trigger,
    includeExportStates: normaliseStates(form.includeExportStates),
    options: {},
  };
  if (form.trigger !== "manual") plan.autoExportIntervalMin = form.interval;
  if (form.targetBindId !== "") plan.targetBindId = form.targetBindId;
  const options: PlanOptions = {};
  if (form.format === "txt") options.lineEnding = form.lineEnding;
  if (form.format === "txt") options.rubyStyle = form.rubyStyle;
  if (form.format === "aozora") options.rubyStyle = "aozora";
  if (encodingChosen(form.format)) options.encoding = form.encoding;
  if (form.format === "aozora") options.aozoraNotes = form.aozoraNotes;
  if (form.target === "local") options.localPath = form.localPath;
  const fileName = form.fileName.trim();
  if (fileName !== "") options.fileName = fileName;
  plan.options = options;
  return plan;
}

// The settings with the plan replacing the one of its id, or appended.
export function withPlan(settings: ConvertSettings, plan: Plan): ConvertSettings {
  const at = settings.cards.findIndex((card) => card.id === plan.id);
  const cards = [...settings.cards];
  if (at >= 0) cards[at] = plan;
  else cards.push(plan);
  return { cards };
}

export function withoutPlan(settings: ConvertSettings, id: string): ConvertSettings {
  return { cards: settings.cards.filter((card) => card.id !== id) };
}

// What is stored: every plan with its states filled in.
export function settingsToStore(settings: ConvertSettings): ConvertSettings {
  return {
    cards: settings.cards.map((card) => ({
      ...card,
      includeExportStates: card.includeExportStates?.length ? card.includeExportStates : [...DEFAULT_EXPORT_STATES],
    })),
  };
}

export interface RunRequest {
  projectPath: string;
  format: string;
  target: string;
  targetBindId: string;
  includeExportStates: ExportState[];
  planId: string;
  options: {
    line_ending?: string;
    ruby_style?: string;
    encoding?: string;
    file_name: string;
    local_path?: string;
    aozora_notes?: boolean;
  };
}

export type RunPlan = { run: RunRequest } | { refused: "convert.unimplemented_server" | "convert.target_bind_missing" };

// What running a plan asks of the core, or why it cannot run.
export function runRequest(plan: Plan, projectPath: string, activeBindId: string | null): RunPlan {
  if (plan.target === "server") return { refused: "convert.unimplemented_server" };
  const bind = plan.targetBindId || activeBindId;
  if (!bind) return { refused: "convert.target_bind_missing" };
  const o = plan.options ?? {};
  const options: RunRequest["options"] = { file_name: o.fileName?.trim() ? o.fileName : plan.name };
  if (o.lineEnding !== undefined) options.line_ending = o.lineEnding;
  if (o.rubyStyle !== undefined) options.ruby_style = o.rubyStyle;
  if (o.encoding !== undefined) options.encoding = o.encoding;
  if (o.localPath !== undefined) options.local_path = o.localPath;
  if (plan.format === "aozora") options.aozora_notes = o.aozoraNotes !== false;
  return {
    run: {
      projectPath,
      format: plan.format,
      target: plan.target,
      targetBindId: bind,
      includeExportStates: normaliseStates(plan.includeExportStates),
      planId: plan.id,
      options,
    },
  };
}

// An RTF file is ASCII whatever its plan says: its Japanese is written as
// escapes of code page 932, which the file names itself. Only the text
// formats have an encoding to choose.
export function encodingChosen(format: string): boolean {
  return format !== "rtf";
}

// How a plan card writes the encoding.
export function encodingOnCard(encoding: string | undefined): string {
  switch (encoding) {
    case "shift_jis":
      return "Shift_JIS";
    case "gbk":
      return "GBK";
    case "big5":
      return "Big5";
    case "euc-kr":
      return "EUC-KR";
    default:
      return "UTF-8";
  }
}

export const encodingLabelKey: Record<PlanEncoding, string> = {
  "utf-8": "convert.encoding_utf8",
  shift_jis: "convert.encoding_sjis",
  gbk: "convert.encoding_gbk",
  big5: "convert.encoding_big5",
  "euc-kr": "convert.encoding_euckr",
};

// A format of the core's list in the writer's language; a format the
// dictionaries do not know yet keeps the core's own name.
export const formatLabel = (format: { id: string; label: string }, t: (key: string, fallback: string) => string) =>
  t(`convert.format_${format.id}`, format.label);

// The core's export failures a writer can act on, by the words they open with.
export const EXPORT_ERRORS: readonly CoreErrorRule[] = [{ match: /^Encoding error: /, key: "convert.convert_failed_encoding" }];

// The built-in contest presets: a manuscript page format and the limits of
// each contest a writer may aim at.

export interface ContestPreset {
  id: string;
  nameKey: string;
  updatedAt: string;
  deadline: string;
  country: string;
  charsPerLine: number;
  linesPerPage: number;
  maxPages: number;
  maxCharacters: number;
}

export const CONTEST_PRESETS: readonly ContestPreset[] = [
  {
    id: "call_a",
    nameKey: "settings.calls.presets.call_a",
    updatedAt: "2026-07-05",
    deadline: "2026-10-31",
    country: "JP",
    charsPerLine: 40,
    linesPerPage: 28,
    maxPages: 100,
    maxCharacters: 112000,
  },
  {
    id: "call_b",
    nameKey: "settings.calls.presets.call_b",
    updatedAt: "2026-07-04",
    deadline: "2026-08-31",
    country: "JP",
    charsPerLine: 40,
    linesPerPage: 40,
    maxPages: 80,
    maxCharacters: 128000,
  },
  {
    id: "call_c",
    nameKey: "settings.calls.presets.call_c",
    updatedAt: "2026-07-03",
    deadline: "2026-12-31",
    country: "JP",
    charsPerLine: 30,
    linesPerPage: 40,
    maxPages: 120,
    maxCharacters: 144000,
  },
];

const text = (v: unknown) => typeof v === "string" && v !== "";
const number = (v: unknown, above: (n: number) => boolean) => typeof v === "number" && above(v);

export function validateCallPresets(list: unknown): ContestPreset[] {
  if (!Array.isArray(list)) return [];
  return list.filter((p): p is ContestPreset => {
    if (typeof p !== "object" || p === null) return false;
    const r = p as Record<string, unknown>;
    return (
      text(r.id) &&
      text(r.nameKey) &&
      text(r.deadline) &&
      number(r.charsPerLine, (n) => n > 0) &&
      number(r.linesPerPage, (n) => n > 0) &&
      number(r.maxPages, (n) => n >= 0) &&
      number(r.maxCharacters, (n) => n >= 0)
    );
  });
}

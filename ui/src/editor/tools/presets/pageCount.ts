import { validateCallPresets, CONTEST_PRESETS, type ContestPreset } from "../../../base/settings/presets";
import { valueAtom } from "../../../base/state/stores";
import { isTextAsset, type NodeAsset } from "../../context/nodeSession";

// The page count of the open node under the active contest's format.
export const activeNodePageCountAtom = valueAtom("activeNodePageCountAtom", 0);

// The selected presets in table order; the active one among them, if any.
export function selectedPresets(selectedIds: readonly string[], table: unknown = CONTEST_PRESETS): ContestPreset[] {
  return validateCallPresets(table).filter((preset) => selectedIds.includes(preset.id));
}

export function activePreset(selectedIds: readonly string[], activeId: string | null, table: unknown = CONTEST_PRESETS): ContestPreset | null {
  if (activeId === null) return null;
  return selectedPresets(selectedIds, table).find((preset) => preset.id === activeId) ?? null;
}

export interface PageRequest {
  relPath: string;
  charsPerLine: number;
  linesPerPage: number;
}

// What to ask the core, or null when the count is simply 0 (no preset,
// or an open node without a text file, such as a picture).
export function pageRequest(asset: Pick<NodeAsset, "path" | "type"> | null, preset: ContestPreset | null): PageRequest | null {
  if (preset === null || asset === null || asset.path === null || asset.path === "" || !isTextAsset(asset.type)) return null;
  return { relPath: asset.path, charsPerLine: preset.charsPerLine, linesPerPage: preset.linesPerPage };
}

export async function countPages(request: PageRequest | null, calculate: (request: PageRequest) => Promise<number>): Promise<number> {
  if (request === null) return 0;
  try {
    const pages = await calculate(request);
    return Number.isFinite(pages) && pages >= 0 ? Math.trunc(pages) : 0;
  } catch (error) {
    console.error("Failed to recalculate page count via calculate_node_pages:", error);
    return 0;
  }
}

export const MAX_WIDTH = 180;
const LARGEST = 12;
const SMALLEST = 8;
const STEP = 0.5;

// The largest font, in half pixels from 12 down to 8, at which the content fits.
export function fittedFontSize(widthAt: (size: number) => number): number {
  let size = LARGEST;
  while (size > SMALLEST && widthAt(size) > MAX_WIDTH) size -= STEP;
  return size;
}

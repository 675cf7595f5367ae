import { describe, expect, it, vi } from "vitest";
import { CONTEST_PRESETS } from "../../../base/settings/presets";
import { activePreset, countPages, fittedFontSize, pageRequest, selectedPresets } from "./pageCount";

const text = { path: "nodes/a.json", type: "text" };

describe("the active preset", () => {
  it.each([
    [["call_c", "call_a"], "call_a", "call_a"],
    [["call_a"], null, null],
    [[], "call_a", null],
    [["call_b"], "call_a", null],
    [["call_a", "gone"], "gone", null],
  ])("selected %j with %j active is %j", (selected, active, expected) => {
    expect(activePreset(selected, active)?.id ?? null).toBe(expected);
  });

  it("lists the selected presets in table order and drops a broken one", () => {
    expect(selectedPresets(["call_c", "call_a"]).map((p) => p.id)).toEqual(["call_a", "call_c"]);
    const table = [...CONTEST_PRESETS, { ...CONTEST_PRESETS[0], id: "broken", charsPerLine: 0 }];
    expect(selectedPresets(["broken", "call_b"], table).map((p) => p.id)).toEqual(["call_b"]);
  });
});

describe("counting pages", () => {
  const callA = activePreset(["call_a"], "call_a");

  it("asks for the open text node's file under the preset's format", () => {
    expect(pageRequest(text, callA)).toEqual({ relPath: "nodes/a.json", charsPerLine: 40, linesPerPage: 28 });
  });

  it.each([
    ["an image node", { path: "assets/p.png", type: "image" }, callA],
    ["a node without a file", { path: null, type: "text" }, callA],
    ["no preset", text, null],
    ["no node", null, callA],
  ])("is 0 for %s without asking the core", async (_name, asset, preset) => {
    const calculate = vi.fn();
    expect(await countPages(pageRequest(asset, preset), calculate)).toBe(0);
    expect(calculate).not.toHaveBeenCalled();
  });

  it("takes the core's answer and turns a failure into 0", async () => {
    expect(await countPages(pageRequest(text, callA), async () => 2)).toBe(2);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(await countPages(pageRequest(text, callA), async () => Promise.reject(new Error("gone")))).toBe(0);
    expect(error.mock.calls[0][0]).toContain("Failed to recalculate page count via");
    error.mockRestore();
  });

  it.each([
    [[150], 12],
    [[200, 190, 180], 11],
    [[500], 8],
  ])("fits widths %j at %d px", (widths, expected) => {
    let i = 0;
    expect(fittedFontSize(() => widths[Math.min(i++, widths.length - 1)])).toBe(expected);
  });
});

import { describe, expect, it } from "vitest";
import { fromRgb, hsvToText, parseColour, parseSliderValue } from "./colourMath";
import { sliderRows } from "./sliderRows";

const row = (model: Parameters<typeof sliderRows>[0], hsv: Parameters<typeof sliderRows>[1], letter: string) => sliderRows(model, hsv).find((r) => r.letter === letter)!;

describe("slider rows", () => {
  it.each([
    ["hsv", ["H", "S", "V"]],
    ["hls", ["H", "L", "S"]],
    ["rgb", ["R", "G", "B"]],
    ["cmyk", ["C", "M", "Y", "K"]],
    ["hex", []],
  ] as const)("%s has the rows %j", (model, letters) => {
    expect(sliderRows(model, { h: 10, s: 0.5, v: 0.5 }).map((r) => r.letter)).toEqual(letters);
  });

  it("keeps white white when the hue moves, and shows it at lightness 100 %", () => {
    const white = fromRgb(parseColour("#ffffff")!, 0);
    const moved = row("hsv", white, "H").set(200);
    expect(hsvToText(moved)).toBe("#ffffff");
    expect(row("hls", moved, "L").value).toBe(100);
  });

  it("applies 255 for a typed R of 300", () => {
    const red = row("rgb", fromRgb(parseColour("#000000")!, 0), "R");
    expect(hsvToText(red.set(parseSliderValue("300", 0, red.max)!))).toBe("#ff0000");
  });

  it("keeps the hue while the RGB sliders make a grey", () => {
    const hsv = { h: 210, s: 1, v: 1 };
    const grey = row("rgb", { h: 210, s: 0, v: 0.5 }, "G").set(127.5);
    expect(grey.h).toBe(210);
    expect(row("cmyk", hsv, "K").set(100)).toMatchObject({ h: 210, v: 0 });
  });

  it("paints the tracks from the colour's ends", () => {
    expect(row("rgb", fromRgb(parseColour("#336699")!, 0), "R").track).toBe("linear-gradient(to right, #006699, #ff6699)");
    expect(row("cmyk", { h: 0, s: 0, v: 1 }, "C").track).toBe("linear-gradient(to right, #ffffff, #06b6d4)");
  });
});

import { describe, expect, it } from "vitest";
import { cmykToRgb, fromRgb, hlsToHsv, hsvToHls, hsvToRgb, hsvToText, parseColour, parseHexField, parseSliderValue, rgbToCmyk, rgbToHsv, rgbToText, triangleToHls, DEFAULT_HSV, SWATCHES } from "./colourMath";

const close = (actual: Record<string, number>, expected: Record<string, number>) => {
  for (const [key, value] of Object.entries(expected)) expect(actual[key], key).toBeCloseTo(value, 6);
};

describe("colour texts", () => {
  it.each([
    ["#dc2626", "#dc2626"],
    ["  #DC2626 ", "#dc2626"],
    ["#abc", "#aabbcc"],
    ["abcdef", "#abcdef"],
    ["xyz", null],
    ["#abcd", null],
    ["abc", null],
    ["", null],
    ["rgb(1,2,3)", null],
  ])("%j reads as %j", (text, expected) => {
    const rgb = parseColour(text);
    expect(rgb === null ? null : rgbToText(rgb)).toBe(expected);
  });

  it.each([
    ["abc", "#aabbcc"],
    ["#123456", "#123456"],
    ["xyz", null],
  ])("the hex field takes %j as %j", (text, expected) => {
    const rgb = parseHexField(text);
    expect(rgb === null ? null : rgbToText(rgb)).toBe(expected);
  });

  it("writes six lower-case digits, clamped", () => {
    expect(rgbToText({ r: 1.5, g: -1, b: 0.5 })).toBe("#ff0080");
    expect(hsvToText(DEFAULT_HSV)).toBe("#111111");
  });

  it("gets every swatch back through HSV", () => {
    for (const swatch of SWATCHES) expect(hsvToText(rgbToHsv(parseColour(swatch)!))).toBe(swatch);
  });
});

describe("conversions", () => {
  it.each([
    [{ r: 1, g: 0, b: 0 }, { h: 0, s: 1, v: 1 }],
    [{ r: 0, g: 1, b: 0 }, { h: 120, s: 1, v: 1 }],
    [{ r: 0, g: 0, b: 1 }, { h: 240, s: 1, v: 1 }],
    [{ r: 1, g: 0, b: 1 }, { h: 300, s: 1, v: 1 }],
    [{ r: 1, g: 0, b: 0.5 }, { h: 330, s: 1, v: 1 }],
    [{ r: 0, g: 0, b: 0 }, { h: 0, s: 0, v: 0 }],
    [{ r: 0.5, g: 0.5, b: 0.5 }, { h: 0, s: 0, v: 0.5 }],
  ])("RGB %j is HSV %j and back", (rgb, hsv) => {
    close(rgbToHsv(rgb) as never, hsv);
    close(hsvToRgb(hsv) as never, rgb);
  });

  it.each([
    [{ h: 0, s: 1, v: 1 }, { l: 0.5, s: 1 }],
    [{ h: 0, s: 0, v: 1 }, { l: 1, s: 0 }],
    [{ h: 0, s: 0, v: 0 }, { l: 0, s: 0 }],
    [{ h: 200, s: 0.5, v: 0.8 }, { l: 0.6, s: 0.5 }],
  ])("HSV %j is HLS %j and back", (hsv, hls) => {
    close(hsvToHls(hsv) as never, hls);
    close(hlsToHsv({ h: hsv.h, ...hls }) as never, hsv.v === 0 ? { v: 0 } : hsv);
  });

  it.each([
    [{ r: 1, g: 1, b: 1 }, { c: 0, m: 0, y: 0, k: 0 }],
    [{ r: 0, g: 0, b: 0 }, { c: 0, m: 0, y: 0, k: 1 }],
    [{ r: 1e-10, g: 0, b: 0 }, { c: 0, m: 0, y: 0, k: 1 }],
    [{ r: 1, g: 0, b: 0 }, { c: 0, m: 1, y: 1, k: 0 }],
    [{ r: 0.5, g: 0.25, b: 0 }, { c: 0, m: 0.5, y: 1, k: 0.5 }],
  ])("RGB %j is CMYK %j", (rgb, cmyk) => {
    close(rgbToCmyk(rgb) as never, cmyk);
    if (cmyk.k < 1) close(cmykToRgb(cmyk) as never, rgb);
  });

  it("keeps the hue of a grey, so white stays white when the hue moves", () => {
    const white = fromRgb(parseColour("#ffffff")!, 210);
    expect(white).toEqual({ h: 210, s: 0, v: 1 });
    expect(hsvToText({ ...white, h: 90 })).toBe("#ffffff");
    expect(hsvToHls(white).l).toBe(1);
    expect(fromRgb(parseColour("#dc2626")!, 210).h).toBeCloseTo(0, 6);
  });

  it("clamps a hue of 360 and beyond to the circle", () => {
    expect(hsvToText({ h: 360, s: 1, v: 1 })).toBe("#ff0000");
    expect(hsvToText({ h: 480, s: 1, v: 1 })).toBe(hsvToText({ h: 120, s: 1, v: 1 }));
  });
});

describe("typed values and the triangle", () => {
  it.each([
    ["300", 0, 255, 255],
    ["-4", 0, 255, 0],
    ["12.5", 0, 100, 12.5],
    ["abc", 0, 255, null],
    ["", 0, 255, null],
  ])("%j in %i..%i is %j", (text, low, high, expected) => {
    expect(parseSliderValue(text, low, high)).toBe(expected);
  });

  it.each([
    [1, 0, { l: 0.5, s: 1 }],
    [0, 1, { l: 1, s: 0 }],
    [0, 0, { l: 0, s: 0 }],
    [0.5, 0.25, { l: 0.5, s: 0.5 }],
  ])("hue weight %d and white weight %d give %j", (u, v, expected) => {
    close(triangleToHls(u, v) as never, expected);
  });
});

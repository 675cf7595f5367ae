import { cmykToRgb, fromRgb, hlsToHsv, hsvToHls, hsvToRgb, hsvToText, rgbToCmyk, rgbToText, type Hsv, type Model } from "./colourMath";

export interface SliderRow {
  letter: string;
  max: number;
  unit: string;
  value: number;
  track: string;
  set: (value: number) => Hsv;
}

const RAINBOW = "linear-gradient(to right, #f00, #ff0, #0f0, #0ff, #00f, #f0f, #f00)";
const between = (...stops: string[]) => `linear-gradient(to right, ${stops.join(", ")})`;

// The rows of sliders of one colour model for the panel colour.
export function sliderRows(model: Model, hsv: Hsv): SliderRow[] {
  if (model === "hsv") {
    return [
      { letter: "H", max: 360, unit: "°", value: hsv.h, track: RAINBOW, set: (h) => ({ ...hsv, h: h % 360 }) },
      { letter: "S", max: 100, unit: "%", value: hsv.s * 100, track: between(hsvToText({ ...hsv, s: 0 }), hsvToText({ ...hsv, s: 1 })), set: (s) => ({ ...hsv, s: s / 100 }) },
      { letter: "V", max: 100, unit: "%", value: hsv.v * 100, track: between("#000000", hsvToText({ ...hsv, v: 1 })), set: (v) => ({ ...hsv, v: v / 100 }) },
    ];
  }
  if (model === "hls") {
    const hls = hsvToHls(hsv);
    return [
      { letter: "H", max: 360, unit: "°", value: hls.h, track: RAINBOW, set: (h) => hlsToHsv({ ...hls, h: h % 360 }) },
      { letter: "L", max: 100, unit: "%", value: hls.l * 100, track: between("#000000", hsvToText({ h: hsv.h, s: 1, v: 1 }), "#ffffff"), set: (l) => hlsToHsv({ ...hls, l: l / 100 }) },
      { letter: "S", max: 100, unit: "%", value: hls.s * 100, track: between(hsvToText(hlsToHsv({ ...hls, s: 0 })), hsvToText(hlsToHsv({ ...hls, s: 1 }))), set: (s) => hlsToHsv({ ...hls, s: s / 100 }) },
    ];
  }
  if (model === "rgb") {
    const rgb = hsvToRgb(hsv);
    return (["r", "g", "b"] as const).map((key) => ({
      letter: key.toUpperCase(),
      max: 255,
      unit: "",
      value: rgb[key] * 255,
      track: between(rgbToText({ ...rgb, [key]: 0 }), rgbToText({ ...rgb, [key]: 1 })),
      set: (value: number) => fromRgb({ ...rgb, [key]: value / 255 }, hsv.h),
    }));
  }
  if (model === "cmyk") {
    const cmyk = rgbToCmyk(hsvToRgb(hsv));
    const ends = { c: "#06b6d4", m: "#ec4899", y: "#eab308", k: "#111" };
    return (["c", "m", "y", "k"] as const).map((key) => ({
      letter: key.toUpperCase(),
      max: 100,
      unit: "%",
      value: cmyk[key] * 100,
      track: between("#ffffff", ends[key]),
      set: (value: number) => fromRgb(cmykToRgb({ ...cmyk, [key]: value / 100 }), hsv.h),
    }));
  }
  return [];
}

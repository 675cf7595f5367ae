import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// Text on the accent colour (the primary buttons of dialogs, chosen toggles,
// badges) must stay readable in every skin: a contrast of at least 4.5:1.

const styles = join(__dirname);
const theme = readFileSync(join(styles, "theme.css"), "utf8");

function channel(hex: string, at: number): number {
  const value = parseInt(hex.slice(at, at + 2), 16) / 255;
  return value <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
}

function luminance(hex: string): number {
  return 0.2126 * channel(hex, 1) + 0.7152 * channel(hex, 3) + 0.0722 * channel(hex, 5);
}

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// A skin's block of tokens, from its selector to the closing brace.
function token(skin: string, name: string): string {
  const start = theme.indexOf(`[data-skin="${skin}"] {`);
  const block = theme.slice(start, theme.indexOf("}", start));
  const value = new RegExp(`--${name}:\\s*(#[0-9a-fA-F]{6})\\b`).exec(block)?.[1];
  if (value === undefined) throw new Error(`no ${name} in the ${skin} skin`);
  return value;
}

function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx$/.test(name) ? [path] : [];
  });
}

describe("text on the accent colour", () => {
  it("measures as the contrast formula does", () => {
    expect(contrast("#ffffff", "#000000")).toBeCloseTo(21, 5);
    // White on the default skin's light blue: the pair that was unreadable.
    expect(contrast("#ffffff", "#7a9db5")).toBeLessThan(4.5);
  });

  it.each(["default", "liquid-glass"])("reads at 4.5:1 or more in the %s skin", (skin) => {
    expect(contrast(token(skin, "theme-on-accent"), token(skin, "theme-accent"))).toBeGreaterThanOrEqual(4.5);
  });

  it("is the skin's own text colour everywhere the accent is a background", () => {
    const offenders = sources(join(styles, ".."))
      .flatMap((file) => [...readFileSync(file, "utf8").matchAll(/className=[{"`][^\n]*/g)].map((m) => ({ file, line: m[0] })))
      .filter(({ line }) => /(^|[\s"`{])bg-ui-accent\b/.test(line) && /(^|[\s"`{])text-white\b/.test(line))
      .map(({ file }) => file.slice(file.indexOf("src/")));
    expect(offenders).toEqual([]);
  });
});

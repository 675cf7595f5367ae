import { describe, expect, it } from "vitest";
import { dropLineLook } from "./dropLine";

describe("the drop line", () => {
  it.each([
    { theme: "simple" as const, depth: 2, colour: "var(--color-ui-accent)" },
    { theme: "colorful" as const, depth: 0, colour: "var(--theme-indent-border-1)" },
    { theme: "gradient" as const, depth: 6, colour: "var(--theme-indent-border-2)" },
  ])("at depth $depth under the $theme theme is drawn in $colour", ({ theme, depth, colour }) => {
    const look = dropLineLook(depth, theme);
    expect(look.colour).toBe(colour);
    expect(look.left).toBe(depth * 24 + 40);
  });

  it("has one band per level it lands inside, each in that level's colour and under it", () => {
    const look = dropLineLook(6, "colorful");
    expect(look.bands.map((b) => b.left)).toEqual([40, 64, 88, 112, 136, 160]);
    expect(look.bands[0].background).toContain("--theme-indent-bg-1");
    expect(look.bands[5].background).toContain("--theme-indent-bg-1");
    expect(look.bands[2].background).toContain("--theme-indent-gradient-3");
    expect(dropLineLook(0, "colorful").bands).toEqual([]);
  });
});

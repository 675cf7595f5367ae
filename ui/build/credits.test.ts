// @vitest-environment node
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { allCredits } from "./credits";

describe("the credits list", () => {
  // Reading every package's files takes a while on a loaded machine.
  it("lists the shipped npm packages with their licences and leaves the development ones out", { timeout: 60_000 }, () => {
    const credits = allCredits(fileURLToPath(new URL("..", import.meta.url)));
    const names = credits.map((c) => c.name);
    for (const shipped of ["react", "react-dom", "jotai", "i18next", "lucide-react"]) expect(names).toContain(shipped);
    for (const tool of ["vite", "vitest", "typescript", "playwright-core", "tailwindcss"]) expect(names).not.toContain(tool);
    const react = credits.find((c) => c.name === "react")!;
    expect(react.license).toBe("MIT");
    expect(react.text).toMatch(/Permission is hereby granted/);
    const sorted = [...names].sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase()));
    expect(names).toEqual(sorted);
  });
});

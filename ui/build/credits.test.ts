// @vitest-environment node
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { allCredits, mainLicence, upstreamVersion } from "./credits";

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
    expect(new Set(names).size).toBe(names.length);
    expect(names.filter((n) => n.endsWith("-dev"))).toEqual([]);
  });

  it.each([
    ["10.42-1+deb12u2", "10.42"],
    ["1:3.24.38-2~deb12u3", "3.24.38"],
    ["2.50.6-1~deb12u2", "2.50.6"],
    ["3.2.1", "3.2.1"],
  ])("names the Debian version %s by its upstream version %s", (debian, upstream) => expect(upstreamVersion(debian)).toBe(upstream));

  it("takes the licence of the library's own files from a copyright file", () => {
    const copyright = [
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
      "Source: https://example.org",
      "",
      "Files: debian/*",
      "Copyright: packagers",
      "License: GPL-2+",
      "",
      "Files: *",
      "Copyright: the authors",
      "License: MIT",
      "",
      "Files: tests/*",
      "License: BSD-3-clause",
    ].join("\n");
    expect(mainLicence(copyright)).toBe("MIT");
    expect(mainLicence("License: ISC\n")).toBe("ISC");
    expect(mainLicence("")).toBe("Unknown");
  });
});

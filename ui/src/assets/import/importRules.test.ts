import { describe, expect, it } from "vitest";
import { asksBeforeImport, importedFileName } from "./importRules";

describe("text import", () => {
  it.each([
    ["plain text", { format: "Plain Text", section_count: 5, title: "x", author: "y" }, false],
    ["Aozora with one section, no title, no author", { format: "Aozora Bunko", section_count: 1, title: "", author: "" }, false],
    ["Aozora with a title and one section", { format: "Aozora Bunko", section_count: 1, title: "羅生門", author: "" }, true],
    ["Aozora with an author only", { format: "Aozora Bunko", section_count: 0, title: "", author: "芥川龍之介" }, true],
    ["Aozora with several sections", { format: "Aozora Bunko", section_count: 3, title: "", author: "" }, true],
    ["Aozora with one section, title and author null", { format: "Aozora Bunko", section_count: 1, title: null, author: null }, false],
    ["Aozora with one section, a title and a null author", { format: "Aozora Bunko", section_count: 1, title: "羅生門", author: null }, true],
  ])("%s: asks %s", (_name, analysis, expected) => {
    expect(asksBeforeImport(analysis)).toBe(expected);
  });

  it.each([
    ["/home/a/rashomon.txt", "rashomon.txt"],
    ["C:\\books\\羅生門.txt", "羅生門.txt"],
    ["plain.txt", "plain.txt"],
  ])("file name of %s", (path, name) => {
    expect(importedFileName(path)).toBe(name);
  });
});

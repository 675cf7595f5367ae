import { describe, expect, it } from "vitest";
import { resolveAssetUrl } from "./resolveAssetUrl";

const toUrl = (path: string) => `asset:${path}`;

describe("resolveAssetUrl", () => {
  it.each([
    ["http web address is not shown", "/p", { source: "web", path: "http://example.com/a.png" }, null],
    ["https web address is used as is", "/p", { source: "web", path: "https://example.com/a.png" }, "https://example.com/a.png"],
    ["other schemes are not shown", "/p", { source: "web", path: "ftp://example.com/a.png" }, null],
    ["a web path that is no address", "/p", { source: "web", path: "not an address" }, null],
    [
      "file address with a drive letter",
      "file:///C:/Novel/Book",
      { source: "relative", path: "resources/a.png" },
      "asset:C:/Novel/Book/resources/a.png",
    ],
    ["percent-encoded file address", "file:///home/a/%E5%B0%8F%E8%AA%AC", { source: "relative", path: "/resources/a.png" }, "asset:/home/a/小説/resources/a.png"],
    ["relative under a plain folder with a trailing slash", " /home/a/Book/ ", { source: "relative", path: "resources/b.jpg" }, "asset:/home/a/Book/resources/b.jpg"],
    ["absolute file as it is", "/home/a/Book", { source: "absolute", path: "/pictures/c.png" }, "asset:/pictures/c.png"],
    ["absolute file address with drive", "/home/a/Book", { source: "absolute", path: "file:///D:/x.png" }, "asset:D:/x.png"],
    ["no project path", null, { source: "relative", path: "resources/a.png" }, null],
    ["no record", "/p", null, null],
  ])("%s", (_name, projectPath, asset, expected) => {
    expect(resolveAssetUrl(projectPath, asset, toUrl)).toBe(expected);
  });

  it("a failing conversion gives none", () => {
    const broken = () => {
      throw new Error("no");
    };
    expect(resolveAssetUrl("/p", { source: "relative", path: "a.png" }, broken)).toBeNull();
  });
});

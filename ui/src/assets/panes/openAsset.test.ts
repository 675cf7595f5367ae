// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { assetOpeners, openAssetFile } from "./openAsset";

const calls: [string, unknown][] = [];
vi.mock("../../shell", () => ({
  isNativeWindow: () => false,
  assetUrl: (path: string) => `/asset${path}?token=t`,
  invoke: vi.fn(async (name: string, args: unknown) => {
    calls.push([name, args]);
    return "/novel/resources/cover.png";
  }),
}));

afterEach(() => {
  calls.length = 0;
  vi.restoreAllMocks();
});

describe("opening an asset's file", () => {
  it("in the browser opens the file the core names in a new tab, and never the program's desktop openers", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue({ opener: window } as unknown as Window);
    await openAssetFile({ id: "a1", source: "relative", path: "resources/cover.png" }, "file", assetOpeners(false));
    expect(calls.map((c) => c[0])).toEqual(["cmd_asset_file_to_open"]);
    expect(open).toHaveBeenCalledWith("/asset/novel/resources/cover.png?token=t", "_blank");
    await openAssetFile({ id: "w", source: "web", path: "https://virako.example/a.png" }, "file", assetOpeners(false));
    expect(open).toHaveBeenLastCalledWith("https://virako.example/a.png", "_blank");
    expect(calls.map((c) => c[0])).toEqual(["cmd_asset_file_to_open"]);
  });

  it("in the browser offers no folder, and a blocked tab is a failure", async () => {
    expect(assetOpeners(false).folder).toBe(false);
    expect(assetOpeners(true)).toEqual({ inBrowser: false, folder: true });
    await expect(openAssetFile({ id: "a1", source: "relative", path: "x.png" }, "folder", assetOpeners(false))).rejects.toThrow();
    vi.spyOn(window, "open").mockReturnValue(null);
    await expect(openAssetFile({ id: "a1", source: "relative", path: "x.png" }, "file", assetOpeners(false))).rejects.toThrow();
  });

  it("in the window hands the file to the desktop opener", async () => {
    await openAssetFile({ id: "a1", source: "relative", path: "resources/cover.png" }, "file", assetOpeners(true));
    expect(calls).toEqual([
      ["cmd_asset_file_to_open", { assetId: "a1", folder: false }],
      ["plugin:opener|open_path", { path: "/novel/resources/cover.png" }],
    ]);
  });
});

import { describe, expect, it } from "vitest";
import type { AssetCapabilityCatalog } from "../../shell/commandTypes";
import { defaultAssetsView, listedAssets, storedFilter, type AssetsView } from "./assetList";

const ops = { reconnect: true, importToResources: true, exportFromResources: true };
const row = (assetType: string, shown: boolean) => ({ assetType, kind: "blob" as const, showInManagerByDefault: shown, pathOps: ops });
const catalog: AssetCapabilityCatalog = { types: [row("image", true), row("video", true), row("pdf", true), row("text", false)] };

const assets = {
  a: { id: "a", title: "Moon", asset_type: "image", path: "resources/moon.PNG" },
  b: { id: "b", title: "Ark", asset_type: "video", path: "https://example.com/ark.mp4" },
  c: { id: "c", title: "Chapter one", asset_type: "text", path: "nodes/c.json" },
  d: { id: "d", title: "Gone", asset_type: "image", path: "resources/gone.png", is_trashed: true },
  e: { id: "e-7f3q", title: "Leaflet", asset_type: "pdf", path: "/docs/leaf.pdf" },
  f: { id: "f", asset_type: "image", path: "resources/x.png" },
};

const ids = (view: Partial<AssetsView>) => listedAssets(assets, catalog, { ...defaultAssetsView, ...view }).map((r) => r.id);

describe("the manager's list", () => {
  it.each([
    ["default: trashed and unlisted types hidden, sorted by title", {}, ["f", "b", "e-7f3q", "a"]],
    ["show all lists text", { showAllAssets: true }, ["f", "b", "c", "e-7f3q", "a"]],
    ["images", { filter: "image" as const }, ["f", "a"]],
    ["videos", { filter: "video" as const }, ["b"]],
    ["a stored other filter keeps filtering with show-all off", { filter: "other" as const }, ["e-7f3q"]],
    ["other with show-all on", { filter: "other" as const, showAllAssets: true }, ["c", "e-7f3q"]],
    ["search png in any case, by path", { searchQuery: "png" }, ["f", "a"]],
    ["search by id", { searchQuery: "7F3Q" }, ["e-7f3q"]],
  ])("%s", (_name, view, expected) => {
    expect(ids(view)).toEqual(expected);
  });

  it("without a catalogue only show-all lists anything", () => {
    expect(listedAssets(assets, null, defaultAssetsView)).toEqual([]);
    expect(listedAssets(assets, null, { ...defaultAssetsView, showAllAssets: true })).toHaveLength(5);
  });

  it.each([["image", "image"], ["bogus", "all"], [undefined, "all"]])("stored filter %s reads as %s", (stored, expected) => {
    expect(storedFilter(stored)).toBe(expected);
  });
});

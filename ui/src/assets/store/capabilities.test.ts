import { afterEach, describe, expect, it, vi } from "vitest";
import type { AssetCapabilityCatalog } from "../../shell/commandTypes";
import { capabilityOf, forgetCapabilityCatalog, isInResources, listedInManager, loadCapabilityCatalog } from "./capabilities";

const ops = { reconnect: true, importToResources: true, exportFromResources: true };
const catalog: AssetCapabilityCatalog = {
  types: [
    { assetType: "image", kind: "blob", showInManagerByDefault: true, pathOps: ops },
    { assetType: "text", kind: "composite", showInManagerByDefault: false, pathOps: ops },
  ],
};

afterEach(forgetCapabilityCatalog);

describe("capability catalogue", () => {
  it("is fetched at most once after a success, again after a failure", async () => {
    const fetchCatalog = vi.fn().mockRejectedValueOnce(new Error("down")).mockResolvedValue(catalog);
    await expect(loadCapabilityCatalog(fetchCatalog)).rejects.toThrow("down");
    await expect(loadCapabilityCatalog(fetchCatalog)).resolves.toBe(catalog);
    await loadCapabilityCatalog(fetchCatalog);
    expect(fetchCatalog).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["resources/a.png", true],
    ["resources\\sub\\a.png", true],
    ["resources", true],
    ["resourcesX/a.png", false],
    ["/abs/resources/a.png", false],
    [42, false],
  ])("isInResources(%s) is %s", (path, expected) => {
    expect(isInResources(path)).toBe(expected);
  });

  it.each([
    ["image", false, true],
    ["text", false, false],
    ["unknown", false, false],
    ["text", true, true],
    ["unknown", true, true],
  ])("%s listed with show-all %s: %s", (type, showAll, expected) => {
    expect(listedInManager(catalog, type, showAll)).toBe(expected);
  });

  it("has no row for an unknown type", () => {
    expect(capabilityOf(catalog, "pdf")).toBeNull();
    expect(capabilityOf(null, "image")).toBeNull();
  });
});

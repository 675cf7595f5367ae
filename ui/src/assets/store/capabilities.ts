import type { AssetCapability, AssetCapabilityCatalog } from "../../shell/commandTypes";
import { call } from "../../shell/call";

// What each asset type allows, fetched once for the page's life; a failed
// fetch is forgotten so that the next use asks again.
let kept: Promise<AssetCapabilityCatalog> | null = null;

export function loadCapabilityCatalog(
  fetchCatalog: () => Promise<AssetCapabilityCatalog> = () => call("get_asset_capability_catalog"),
): Promise<AssetCapabilityCatalog> {
  if (kept === null) {
    const attempt = fetchCatalog();
    kept = attempt;
    attempt.catch(() => {
      if (kept === attempt) kept = null;
    });
  }
  return kept;
}

// Only for tests.
export function forgetCapabilityCatalog(): void {
  kept = null;
}

export function capabilityOf(catalog: AssetCapabilityCatalog | null, assetType: unknown): AssetCapability | null {
  if (catalog === null) return null;
  return catalog.types.find((row) => row.assetType === assetType) ?? null;
}

export function isInResources(path: unknown): boolean {
  if (typeof path !== "string") return false;
  const slashed = path.replace(/\\/g, "/");
  return slashed === "resources" || slashed.startsWith("resources/");
}

export function listedInManager(catalog: AssetCapabilityCatalog | null, assetType: unknown, showAll: boolean): boolean {
  if (showAll) return true;
  return capabilityOf(catalog, assetType)?.showInManagerByDefault ?? false;
}

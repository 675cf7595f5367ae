import type { AssetCapabilityCatalog } from "../../shell/commandTypes";
import { listedInManager } from "../store/capabilities";

export type AssetFilter = "all" | "image" | "video" | "other";
export const ASSET_FILTERS: readonly AssetFilter[] = ["all", "image", "video", "other"];

export interface AssetsView {
  filter: AssetFilter;
  searchQuery: string;
  scrollTop: number;
  showAllAssets: boolean;
}

export const defaultAssetsView: AssetsView = { filter: "all", searchQuery: "", scrollTop: 0, showAllAssets: false };

export function storedFilter(value: unknown): AssetFilter {
  return ASSET_FILTERS.includes(value as AssetFilter) ? (value as AssetFilter) : "all";
}

type Raw = Record<string, unknown>;

const text = (value: unknown) => (typeof value === "string" ? value : "");

function passesFilter(type: unknown, filter: AssetFilter): boolean {
  if (filter === "image") return type === "image";
  if (filter === "video") return type === "video";
  if (filter === "other") return type !== "image" && type !== "video";
  return true;
}

// The records the manager lists, in the order it lists them.
export function listedAssets(assets: Record<string, Raw>, catalog: AssetCapabilityCatalog | null, view: AssetsView): Raw[] {
  const query = view.searchQuery.trim().toLowerCase();
  const filter = storedFilter(view.filter);
  const collator = new Intl.Collator(undefined);
  return Object.values(assets)
    .filter((record) => record.is_trashed !== true)
    .filter((record) => listedInManager(catalog, record.asset_type, view.showAllAssets))
    .filter((record) => passesFilter(record.asset_type, filter))
    .filter(
      (record) =>
        query === "" ||
        [record.title, record.path, record.id].some((field) => text(field).toLowerCase().includes(query)),
    )
    .sort((a, b) => collator.compare(text(a.title), text(b.title)));
}

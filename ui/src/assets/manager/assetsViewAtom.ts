import { valueAtom } from "../../base/state/stores";
import { defaultAssetsView, type AssetsView } from "./assetList";

// The manager's view memory (filter, search, scroll, show-all), kept while the
// page lives so that switching tabs comes back to the same place.
export const assetsViewAtom = valueAtom<AssetsView>("assetsViewAtom", defaultAssetsView);

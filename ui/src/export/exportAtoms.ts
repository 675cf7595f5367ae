import { valueAtom } from "../base/state/stores";
import type { BindSummary } from "../shell/gateway";
import type { ExportFormat } from "./calls";
import type { ConvertSettings } from "./plans";

// The export plans panel's state: what it loaded for the open project, and
// the one plan it is running.
export const convertSettingsAtom = valueAtom<ConvertSettings>("convertSettingsAtom", { cards: [] });
export const convertLoadingAtom = valueAtom<boolean>("convertLoadingAtom", true);
export const convertBindsAtom = valueAtom<BindSummary[]>("convertBindsAtom", []);
export const exportFormatsAtom = valueAtom<ExportFormat[]>("exportFormatsAtom", []);
export const runningPlanIdAtom = valueAtom<string | null>("runningPlanIdAtom", null);

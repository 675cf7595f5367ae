import * as activity from "../activity/texts";
import * as assets from "../assets/texts";
import { addTexts } from "../base/i18n";
import * as binder from "../binder/texts";
import * as drawers from "../drawers/texts";
import * as tools from "../editor/tools/texts";
import * as exportPlans from "../export/texts";
import * as project from "../project/texts";

// Every area's texts, laid over the common dictionary once, on import: the
// page's entry imports this first, and so does every page test (setupFiles).
addTexts(binder, tools, assets, activity, exportPlans, drawers, project);

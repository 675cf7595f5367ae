import { valueAtom } from "../../base/state/stores";

// A folder whose open project should go the load road again so that its
// check shows the repair dialog (the binder asks when it finds a damaged
// file); the main screen's road takes the request and clears it.
export const repairRequestAtom = valueAtom<string | null>("[project] repairRequestAtom", null);

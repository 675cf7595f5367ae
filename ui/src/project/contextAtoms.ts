import type { BindRecord } from "../shell/gateway";
import { valueAtom } from "../base/state/stores";
import type { ActiveNode } from "../base/state/atoms";

// The open project as the page works on it, in the project store.
export const ctxPathAtom = valueAtom<string | null>("[ctx] pathAtom", null);
export const ctxAssetsAtom = valueAtom<Record<string, Record<string, unknown>>>("[ctx] assetsAtom", {});
export const ctxBindsAtom = valueAtom<BindRecord[]>("[ctx] bindsAtom", []);
export const ctxActiveBindAtom = valueAtom<BindRecord | null>("[ctx] activeBindAtom", null);
export const ctxActiveNodeIdAtom = valueAtom<ActiveNode>("[ctx] activeNodeIdAtom", { nodeId: null, uuid: "" });
export const ctxTrushBindAtom = valueAtom<BindRecord | null>("[ctx] trushBindAtom", null);
// False from the moment a project is provided until its own trash bind has
// arrived: a trash operation before then would save an empty or the previous
// project's trash over the real one.
export const ctxTrushReadyAtom = valueAtom("[ctx] trushReadyAtom", false);
export const ctxSelectedCallIdsAtom = valueAtom<string[]>("[ctx] selectedCallIdsAtom", []);
export const ctxActiveCallIdAtom = valueAtom<string | null>("[ctx] activeCallIdAtom", null);

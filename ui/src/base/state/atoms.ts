import { atom } from "jotai";
import { labelled, valueAtom } from "./stores";

// Project, node and panel atoms that the project workflow writes and the
// other areas read.

export type ProjectState = "Closed" | "Loading" | "Opened" | "Saving" | "Closing";
export type Panel = "Main" | "Assets" | "MultiBind" | "Activity" | "Settings" | "Convert";
export const panels: readonly Panel[] = ["Main", "Assets", "MultiBind", "Activity", "Settings", "Convert"];

export interface ActiveNode {
  nodeId: string | null;
  uuid: string;
}

export const projectPathAtom = valueAtom<string | null>("projectPathAtom", null);
export const currentProjectIdAtom = valueAtom<string | null>("currentProjectIdAtom", null);
export const appSessionStartTimeAtom = valueAtom<number | null>("appSessionStartTimeAtom", null);
export const projectMetadataAtom = valueAtom<Record<string, unknown> | null>("projectMetadataAtom", null);
export const projectStateAtom = valueAtom<ProjectState>("projectStateAtom", "Closed");

export const nodeLoadCacheAtom = valueAtom<Record<string, unknown>>("nodeLoadCacheAtom", {});
export const nodeEditBufferAtom = valueAtom<Record<string, unknown>>("nodeEditBufferAtom", {});
export const nodeSelectionCacheAtom = valueAtom<Record<string, number>>("nodeSelectionCacheAtom", {});
export const activeNodeParamsAtom = valueAtom<Record<string, unknown> | null>("activeNodeParamsAtom", null);

export function activation(nodeId: string | null): ActiveNode {
  return { nodeId, uuid: nodeId === null ? "" : crypto.randomUUID() };
}

export const baseActiveNodeIdAtom = valueAtom<ActiveNode>("baseActiveNodeIdAtom", { nodeId: null, uuid: "" });

// Every write makes a fresh activation, also for the id already active:
// what keys on the uuid restarts per activation.
export const activeNodeIdAtom = labelled(
  "activeNodeIdAtom",
  atom(
    (get) => get(baseActiveNodeIdAtom).nodeId,
    (_get, set, nodeId: string | null) => set(baseActiveNodeIdAtom, activation(nodeId)),
  ),
);

export const activeBindAtom = valueAtom<Record<string, unknown> | null>("activeBindAtom", null);
export const assetsAtom = valueAtom<Record<string, Record<string, unknown>>>("assetsAtom", {});

// Drops the cached documents of deleted assets from both node caches.
export const forgetAssetsAtom = labelled(
  "forgetAssetsAtom",
  atom(null, (get, set, assetIds: string[]) => {
    const without = (map: Record<string, unknown>) =>
      Object.fromEntries(Object.entries(map).filter(([id]) => !assetIds.includes(id)));
    set(nodeLoadCacheAtom, without(get(nodeLoadCacheAtom)));
    set(nodeEditBufferAtom, without(get(nodeEditBufferAtom)));
  }),
);

// App store.
export const uiPanelAtom = valueAtom<Panel>("uiPanelAtom", "Main");
export const previousPanelAtom = valueAtom<Panel | null>("previousPanelAtom", null);
export type BeforeNavigate = () => Promise<boolean>;
export const beforeNavigateCallbackAtom = valueAtom<BeforeNavigate | null>("beforeNavigateCallbackAtom", null);

// Root overlays.
export const isDebugLegalModalOpenAtom = valueAtom("isDebugLegalModalOpenAtom", false);
export const isDebugFsmModalOpenAtom = valueAtom("isDebugFsmModalOpenAtom", false);

// Main screen.
export type LeftTab = "binder" | "multi-bind" | "assets" | "analytics" | "convert" | "settings";
export const leftActivityTabAtom = valueAtom<LeftTab>("leftActivityTabAtom", "binder");
export const rightActivityTabAtom = valueAtom<"todo" | "schedule" | null>("rightActivityTabAtom", null);

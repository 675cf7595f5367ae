import { atom } from "jotai";
import { labelled, valueAtom } from "../base/state/stores";
import { ctxActiveBindAtom, ctxAssetsAtom } from "../project/contextAtoms";
import { flattenBind, orphanCount, reuseEntries } from "./model/tree";
import type { ProjectBind, TreeEntry } from "./model/types";

// The binder's state. The collapsed set lives in memory only and is shared by
// the sidebar and the multi-bind workspace.

export const bindUndoStackAtom = valueAtom<ProjectBind[]>("bindUndoStackAtom", []);
export const bindRedoStackAtom = valueAtom<ProjectBind[]>("bindRedoStackAtom", []);
export const collapsedVNodesAtom = valueAtom<ReadonlySet<string>>("collapsedVNodesAtom", new Set());

export const toggleCollapseAtom = labelled(
  "toggleCollapseAtom",
  atom(null, (get, set, nodeId: string) => {
    const next = new Set(get(collapsedVNodesAtom));
    if (next.has(nodeId)) next.delete(nodeId);
    else next.add(nodeId);
    set(collapsedVNodesAtom, next);
  }),
);

export const activeProjectBindAtom = labelled(
  "activeProjectBindAtom",
  atom((get) => get(ctxActiveBindAtom) as ProjectBind | null),
);

let previousRows: TreeEntry[] = [];
export const sortedNodeEntriesAtom = labelled(
  "sortedNodeEntriesAtom",
  atom((get) => {
    const rows = flattenBind(get(activeProjectBindAtom), get(ctxAssetsAtom), get(collapsedVNodesAtom));
    previousRows = reuseEntries(previousRows, rows);
    return previousRows;
  }),
);

export const orphanedNodeCountAtom = labelled(
  "orphanedNodeCountAtom",
  atom((get) => orphanCount(get(activeProjectBindAtom))),
);

// The sidebar's scroll position, in memory only.
export const binderScrollTopAtom = valueAtom("binderScrollTopAtom", 0);
export const binderManagerScrollLeftAtom = valueAtom("binderManagerScrollLeftAtom", 0);

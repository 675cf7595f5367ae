import { EXPORT_STATES, type ExportState, type ProjectBind, type VirtualNode } from "./types";

// The bind as it is stored: every node primary with a known export state.

export function normalizeExportState(state: unknown): ExportState {
  return (EXPORT_STATES as readonly unknown[]).includes(state) ? (state as ExportState) : "wip";
}

export function nextExportState(state: unknown): ExportState {
  const at = EXPORT_STATES.indexOf(normalizeExportState(state));
  return EXPORT_STATES[(at + 1) % EXPORT_STATES.length];
}

// The same object back when nothing had to change, so no view redraws.
export function normalizeBindNodes(bind: ProjectBind): ProjectBind {
  const nodes = bind.nodes ?? {};
  let changed = false;
  const next: Record<string, VirtualNode> = {};
  for (const [key, node] of Object.entries(nodes)) {
    const state = normalizeExportState(node.export_state);
    if (node.link_type === "primary" && node.export_state === state) {
      next[key] = node;
    } else {
      changed = true;
      next[key] = { ...node, link_type: "primary", export_state: state };
    }
  }
  const edges = Array.isArray(bind.edges) ? bind.edges : [];
  if (!changed && edges === bind.edges && bind.nodes !== undefined) return bind;
  return { ...bind, nodes: next, edges };
}

export function recalculatePrimaryAssetIds(bind: ProjectBind): ProjectBind {
  const normal = normalizeBindNodes(bind);
  const ids = new Set<string>();
  for (const node of Object.values(normal.nodes)) {
    if (node.link_type === "primary" && node.asset_id) ids.add(node.asset_id);
  }
  return { ...normal, primary_asset_ids: [...ids] };
}

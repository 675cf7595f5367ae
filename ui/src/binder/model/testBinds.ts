import type { ProjectBind } from "./types";

// A bind from a compact outline: [parent, child, rank] edges; every child
// (and every extra id) gets a primary "wip" node whose asset id is "a-<id>".
export function bindOf(id: string, edges: [string, string, string][], extra: string[] = []): ProjectBind {
  const nodes: ProjectBind["nodes"] = {};
  for (const n of [...edges.map((e) => e[1]), ...extra]) {
    nodes[n] = { id: n, asset_id: `a-${n}`, link_type: "primary", export_state: "wip" };
  }
  return {
    id,
    name: id,
    nodes,
    edges: edges.map(([parent, child, rank]) => ({ parent, child, rank })),
    primary_asset_ids: [],
  };
}

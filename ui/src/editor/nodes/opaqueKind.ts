// The stored kind a carried piece holds (an element {"node": …} or a node
// {"type": …}), for its label; "?" when the text cannot be read.
export function opaqueKind(text: unknown): string {
  if (typeof text !== "string") return "?";
  try {
    const value = JSON.parse(text) as { type?: unknown; node?: { type?: unknown } };
    const type = value?.node?.type ?? value?.type;
    return typeof type === "string" ? type : "?";
  } catch {
    return "?";
  }
}

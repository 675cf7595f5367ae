// The strip under the work area: today's count, the live rhythm, zoom and the like.
export function StatusBar() {
  return null;
}

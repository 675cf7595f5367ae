// Where each character of the first arrangement stands in the second: the
// tagline's two arrangements use the same characters, so every character
// glides to a place of its own. Characters that repeat are matched in order.
export function taglineMoves(first: string, second: string): number[] | null {
  const a = [...first];
  const b = [...second];
  if (a.length !== b.length) return null;
  const taken = new Set<number>();
  const moves: number[] = [];
  for (const char of a) {
    const at = b.findIndex((c, i) => c === char && !taken.has(i));
    if (at < 0) return null;
    taken.add(at);
    moves.push(at);
  }
  return moves;
}

import type { Node as PmNode } from "@tiptap/pm/model";

export interface MatchRange {
  from: number;
  to: number;
}

// The matches in one run of adjacent text nodes, which sit at consecutive
// document positions from `start`. Lower-casing rarely changes a length
// (it does for "İ"); only then is each unit mapped back to its character.
function matchesInRun(text: string, start: number, term: string, out: MatchRange[]) {
  if (text.length < term.length) return;
  const lowered = text.toLowerCase();
  if (lowered.length === text.length) {
    for (let at = lowered.indexOf(term); at !== -1; at = lowered.indexOf(term, at + 1)) {
      out.push({ from: start + at, to: start + at + term.length });
    }
    return;
  }
  const from: number[] = [];
  const to: number[] = [];
  let mapped = "";
  let offset = 0;
  for (const char of text) {
    const low = char.toLowerCase();
    for (let i = 0; i < low.length; i++) {
      from.push(start + offset);
      to.push(start + offset + char.length);
    }
    mapped += low;
    offset += char.length;
  }
  for (let at = mapped.indexOf(term); at !== -1; at = mapped.indexOf(term, at + 1)) {
    out.push({ from: from[at], to: to[at + term.length - 1] });
  }
}

// Every case-insensitive occurrence of `term`, overlapping ones included, in
// document order. A match may run across mark boundaries (half a word under
// emphasis dots) but never across a paragraph or an inline element that is
// not text, such as a gaiji.
export function findMatches(doc: PmNode, rawTerm: string): MatchRange[] {
  const term = rawTerm.toLowerCase();
  const out: MatchRange[] = [];
  if (term === "") return out;
  doc.descendants((block, blockPos) => {
    if (!block.isTextblock) return true;
    let text = "";
    let start = blockPos + 1;
    block.forEach((child, offset) => {
      if (child.isText) {
        text += child.text ?? "";
        return;
      }
      matchesInRun(text, start, term, out);
      text = "";
      start = blockPos + 1 + offset + child.nodeSize;
    });
    matchesInRun(text, start, term, out);
    return false;
  });
  return out;
}

import type { Node as PmNode } from "@tiptap/pm/model";
import type { Transform } from "@tiptap/pm/transform";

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

// The matches in one textblock at `blockPos`.
function matchesInBlock(block: PmNode, blockPos: number, term: string, out: MatchRange[]) {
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
    matchesInBlock(block, blockPos, term, out);
    return false;
  });
  return out;
}

// The matches of `rawTerm` after `tr`, given `before`, those of the document
// it started from: found again only in the textblocks the change touched,
// since a match never leaves its textblock; every other one only moves. A
// key typed into a long chapter then costs the search one paragraph.
export function matchesAfter(before: readonly MatchRange[], tr: Transform, rawTerm: string): MatchRange[] {
  const term = rawTerm.toLowerCase();
  if (term === "") return [];
  const { doc, mapping } = tr;
  const touched = new Map<number, PmNode>();
  mapping.maps.forEach((map, index) => {
    const rest = mapping.slice(index + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const from = Math.max(0, Math.min(rest.map(newStart, -1), doc.content.size));
      const to = Math.max(from, Math.min(rest.map(newEnd, 1), doc.content.size));
      doc.nodesBetween(from, to, (node, pos) => {
        if (!node.isTextblock) return true;
        touched.set(pos, node);
        return false;
      });
    });
  });
  const blocks = [...touched].map(([pos, node]) => ({ from: pos, to: pos + node.nodeSize }));
  const out: MatchRange[] = [];
  for (const match of before) {
    const from = mapping.map(match.from, 1);
    const to = mapping.map(match.to, -1);
    // Collapsed: its text was deleted. Inside a touched block: found again below.
    if (from >= to || blocks.some((block) => from < block.to && to > block.from)) continue;
    out.push({ from, to });
  }
  for (const [pos, node] of touched) matchesInBlock(node, pos, term, out);
  return out.sort((a, b) => a.from - b.from || a.to - b.to);
}

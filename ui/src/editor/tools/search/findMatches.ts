import type { Node as PmNode } from "@tiptap/pm/model";

export interface MatchRange {
  from: number;
  to: number;
}

// One run of text inside a text block: the text lower-cased, and for every
// unit of it the document position of the character it came from.
interface Run {
  text: string;
  positions: number[];
  ends: number[];
}

function pushLowered(run: Run, value: string, start: number) {
  let offset = 0;
  for (const char of value) {
    const lowered = char.toLowerCase();
    for (let i = 0; i < lowered.length; i++) {
      run.positions.push(start + offset);
      run.ends.push(start + offset + char.length);
    }
    run.text += lowered;
    offset += char.length;
  }
}

function matchesInRun(run: Run, term: string, out: MatchRange[]) {
  let at = run.text.indexOf(term);
  while (at !== -1) {
    out.push({ from: run.positions[at], to: run.ends[at + term.length - 1] });
    at = run.text.indexOf(term, at + 1);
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
    let run: Run = { text: "", positions: [], ends: [] };
    block.forEach((child, offset) => {
      const start = blockPos + 1 + offset;
      if (child.isText) {
        pushLowered(run, child.text ?? "", start);
      } else {
        matchesInRun(run, term, out);
        run = { text: "", positions: [], ends: [] };
      }
    });
    matchesInRun(run, term, out);
    return false;
  });
  return out;
}

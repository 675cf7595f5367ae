// What a save sends of a document when the core keeps the one saved before
// it: each block of the new document either as itself or, for blocks the
// editor left as they were, as a run [from, to) of the earlier document's
// blocks. The editor keeps a block it did not touch the very same object
// (see createDocumentReader), so finding the changed ones costs a look-up per
// block, and a save of a long chapter sends the few blocks typed in.
export type BlockChange = readonly [number, number] | Record<string, unknown>;

export function changedBlocks(previous: readonly unknown[], next: readonly unknown[]): BlockChange[] {
  const at = new Map<unknown, number>();
  previous.forEach((block, index) => {
    if (!at.has(block)) at.set(block, index);
  });
  const out: BlockChange[] = [];
  let run: [number, number] | null = null;
  for (const block of next) {
    const index = at.get(block);
    if (index === undefined) {
      run = null;
      out.push(block as Record<string, unknown>);
    } else if (run !== null && run[1] === index) {
      run[1] = index + 1;
    } else {
      run = [index, index + 1];
      out.push(run);
    }
  }
  return out;
}

// The blocks of a document the core can take block by block: a plain
// {type: "doc", content: […]} whose blocks are objects.
export function documentBlocks(document: Record<string, unknown>): readonly Record<string, unknown>[] | null {
  if (document.type !== "doc") return null;
  for (const key of Object.keys(document)) if (key !== "type" && key !== "content") return null;
  const content = document.content ?? [];
  if (!Array.isArray(content)) return null;
  return content.every((block) => typeof block === "object" && block !== null && !Array.isArray(block)) ? content : null;
}

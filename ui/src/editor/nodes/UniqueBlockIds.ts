import { Extension } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { Mapping, ReplaceAroundStep, ReplaceStep } from "@tiptap/pm/transform";

// Only steps that bring whole blocks in (a split, a paste of paragraphs)
// can repeat an id; typing inside a paragraph never makes the walk.
function bringsBlocks(transactions: readonly Transaction[]): boolean {
  return transactions.some((tr) =>
    tr.steps.some((step) => {
      if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) return false;
      let block = false;
      step.slice.content.forEach((node) => (block ||= node.isBlock));
      return block;
    }),
  );
}

// Every block holding an id, by id, in document order.
function blocksById(doc: PmNode): Map<string, number[]> {
  const byId = new Map<string, number[]>();
  doc.descendants((node, pos) => {
    if (!node.isBlock) return false;
    const id = node.attrs.id;
    if (typeof id === "string" && id !== "") byId.set(id, [...(byId.get(id) ?? []), pos]);
    return !node.isTextblock;
  });
  return byId;
}

// A split copies the block's attributes to both halves, and a pasted copy of
// a paragraph brings its id along: two blocks would then answer to one id,
// and whatever the core anchors to it (a comment, a search hit, the save's
// record of which paragraph changed) could land on the wrong one. The block
// that was there keeps the id and the stored notation read with it; the
// other goes without, and the core gives it one of its own. Enter at the
// start of a paragraph leaves an empty block before it: the id stays with
// the text.
export const UniqueBlockIds = Extension.create({
  name: "uniqueBlockIds",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("uniqueBlockIds"),
        appendTransaction(transactions, oldState, newState) {
          if (!transactions.some((tr) => tr.docChanged) || !bringsBlocks(transactions)) return null;
          const repeated = [...blocksById(newState.doc)].filter(([, positions]) => positions.length > 1);
          if (repeated.length === 0) return null;
          const mapping = new Mapping();
          transactions.forEach((tr) => mapping.appendMapping(tr.mapping));
          const before = blocksById(oldState.doc);
          const tr = newState.tr;
          for (const [id, positions] of repeated) {
            const original = (before.get(id) ?? []).map((pos) => mapping.map(pos)).find((pos) => positions.includes(pos));
            const hasText = (pos: number) => (newState.doc.nodeAt(pos)?.content.size ?? 0) > 0;
            let keeper = original ?? positions[0];
            if (!hasText(keeper)) keeper = positions.find(hasText) ?? keeper;
            for (const pos of positions) {
              if (pos === keeper) continue;
              tr.setNodeAttribute(pos, "id", null);
              if ("kirExtra" in (newState.doc.nodeAt(pos)?.attrs ?? {})) tr.setNodeAttribute(pos, "kirExtra", null);
            }
            // The kept block also keeps what was read with its id.
            const source = original !== undefined ? newState.doc.nodeAt(original) : null;
            const kept = newState.doc.nodeAt(keeper);
            if (source && kept && keeper !== original && "kirExtra" in kept.attrs && "kirExtra" in source.attrs)
              tr.setNodeAttribute(keeper, "kirExtra", source.attrs.kirExtra);
          }
          return tr.docChanged ? tr : null;
        },
      }),
    ];
  },
});

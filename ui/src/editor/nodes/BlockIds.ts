import { Extension } from "@tiptap/core";

// The stored document's element ids ride on the editor's blocks, so that a
// saved block keeps its identity (and a search hit finds its paragraph).
// `kirBare` marks a paragraph that stands for one inline node stored at
// block level; the core unwraps it again on save.
export const BlockIds = Extension.create({
  name: "blockIds",
  addGlobalAttributes() {
    return [
      {
        types: ["paragraph", "heading", "rule", "page_break", "image", "video"],
        attributes: {
          id: {
            default: null,
            parseHTML: (element: HTMLElement) => element.getAttribute("id") || null,
            renderHTML: (attributes: Record<string, unknown>) => (attributes.id ? { id: attributes.id } : {}),
          },
        },
      },
      {
        // The stored block's other attributes (an imported book's notation),
        // carried unread for the core as its JSON text. They belong to the
        // block as it was read: a split leaves them on its first half, and
        // neither the page's HTML nor a paste carries them to another block.
        types: ["paragraph", "heading", "page_break"],
        attributes: {
          kirExtra: { default: null, keepOnSplit: false, parseHTML: () => null, renderHTML: () => ({}) },
        },
      },
      {
        types: ["paragraph"],
        attributes: {
          kirBare: {
            default: null,
            parseHTML: (element: HTMLElement) => (element.getAttribute("data-kir-bare") === "true" ? true : null),
            renderHTML: (attributes: Record<string, unknown>) =>
              attributes.kirBare === true ? { "data-kir-bare": "true" } : {},
          },
        },
      },
    ];
  },
});

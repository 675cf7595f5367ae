// The stored document's kind names. Editor types that carry a stored kind
// take their name from here, so both sides spell them alike.
const names = [
  "root",
  "paragraph",
  "text",
  "ruby",
  "bold",
  "italic",
  "underline",
  "color",
  "background_color",
  "note",
  "heading",
  "indentation",
  "gaiji",
  "kaeriten",
  "alignment",
  "warichu",
  "page_break",
  "rule",
  "image",
  "video",
  "block",
  "emphasis",
  "side_line",
  "font_size",
  "font_family",
  "table",
  "box",
] as const;

export type KindName = (typeof names)[number];

export const KIND_NAMES: Readonly<{ [K in KindName]: K }> = Object.freeze(
  Object.fromEntries(names.map((name) => [name, name])) as { [K in KindName]: K },
);

export const KIND_ORDER: readonly KindName[] = names;

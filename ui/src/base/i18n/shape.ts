import type { ja } from "./ja";

// The shape a translation must have: the same keys as its Japanese original,
// every leaf a string.
export type Shape<T> = { [K in keyof T]: T[K] extends string ? string : Shape<T[K]> };

// The common dictionary's shape, which the English one keeps.
export type Dictionary = Shape<typeof ja>;

export type TextTree = { [key: string]: string | TextTree };

// Lays an area's texts over the common dictionary. An area never replaces a
// text it did not write: a clash keeps the common text and is reported, so a
// test can refuse it.
export function mergeTexts(base: TextTree, area: TextTree, clashes: string[], prefix = ""): TextTree {
  const out: TextTree = { ...base };
  for (const [key, value] of Object.entries(area)) {
    const have = out[key];
    if (have === undefined) out[key] = value;
    else if (typeof have === "string" || typeof value === "string") clashes.push(prefix + key);
    else out[key] = mergeTexts(have, value, clashes, `${prefix}${key}.`);
  }
  return out;
}

import type { AnyExtension } from "@tiptap/core";
import { PasteDrop } from "./paste/PasteDrop";
import { AutoCenter } from "./scroll/autoCenter";
import { TypewriterMode } from "./scroll/TypewriterMode";
import { Search } from "./search/SearchExtension";

// The tools' editor extensions, mounted beside the schema.
export function toolExtensions(): AnyExtension[] {
  return [Search, PasteDrop, TypewriterMode, AutoCenter];
}

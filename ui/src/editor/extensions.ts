import type { AnyExtension } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import TextAlign from "@tiptap/extension-text-align";
import { CharacterCount } from "@tiptap/extensions";
import { BackgroundColor } from "./marks/BackgroundColor";
import { Box } from "./marks/Box";
import { Color } from "./marks/Color";
import { Emphasis } from "./marks/Emphasis";
import { FontFamily } from "./marks/FontFamily";
import { FontSize } from "./marks/FontSize";
import { Ruby } from "./marks/Ruby";
import { SideLine } from "./marks/SideLine";
import { Underline } from "./marks/Underline";
import { BlockIds } from "./nodes/BlockIds";
import { Gaiji } from "./nodes/Gaiji";
import { Image } from "./nodes/Image";
import { Indentation } from "./nodes/Indentation";
import { Video } from "./nodes/Video";
import { Kaeriten } from "./nodes/Kaeriten";
import { KirBlock } from "./nodes/KirBlock";
import { KirInline } from "./nodes/KirInline";
import { PageBreak } from "./nodes/PageBreak";
import { Rule } from "./nodes/Rule";
import { Table } from "./nodes/Table";
import { UniqueBlockIds } from "./nodes/UniqueBlockIds";
import { Warichu } from "./nodes/Warichu";

// The editor's schema. The order fixes how marks nest in the rendered HTML
// (earlier outermost). Strike-through, inline code and links are off: the
// core keeps none of them, and a writer must never see formatting that
// vanishes on save.
export function editorExtensions(extra: AnyExtension[] = []): AnyExtension[] {
  return [
    ...extra,
    StarterKit.configure({
      paragraph: { HTMLAttributes: { class: "editor-paragraph" } },
      horizontalRule: false,
      underline: false,
      strike: false,
      code: false,
      link: false,
      // The kit's trailing paragraph would add a block to every chapter that
      // ends in a heading or a picture the moment it is opened.
      trailingNode: false,
      undoRedo: { depth: 100, newGroupDelay: 500 },
    }),
    TextAlign.configure({ types: ["paragraph", "heading"], alignments: ["left", "center", "right", "justify"] }),
    BlockIds,
    UniqueBlockIds,
    SideLine,
    Emphasis,
    Box,
    FontSize,
    FontFamily,
    Underline,
    Color,
    BackgroundColor,
    Ruby,
    Warichu,
    Gaiji,
    Kaeriten,
    Image,
    Video,
    Rule,
    Table,
    PageBreak,
    Indentation,
    KirBlock,
    KirInline,
    CharacterCount,
  ];
}

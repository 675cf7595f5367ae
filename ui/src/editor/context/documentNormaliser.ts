import { Log } from "../../base/logging/logger";
import type { EditorDocument } from "./editorStore";

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

const emptyReading = (mark: Json) => {
  if (mark.type !== "ruby") return false;
  const attrs = mark.attrs;
  if (!isObject(attrs)) return true;
  return typeof attrs.ruby !== "string" || attrs.ruby === "";
};

// What a block of the editor's document holds once cleaned: a block may go
// (an image without an asset), never a character of text.
function cleaner() {
  let stripped = 0;
  const keeps = (child: unknown): child is Json =>
    isObject(child) && !(child.type === "text" && child.text === "") && !(child.type === "image" && !(isObject(child.attrs) && child.attrs.assetId));
  const clean = (node: Json): Json => {
    const out: Json = { ...node };
    if (Array.isArray(node.marks)) {
      const marks = node.marks.filter((mark): mark is Json => isObject(mark)).filter((mark) => {
        if (!emptyReading(mark)) return true;
        stripped += 1;
        return false;
      });
      if (marks.length > 0) out.marks = marks.map((mark) => ({ ...mark }));
      else delete out.marks;
    }
    if (node.type === "paragraph" && isObject(node.attrs)) {
      const attrs = { ...node.attrs };
      if (attrs.textAlign === "left") delete attrs.textAlign;
      if (Object.keys(attrs).length > 0) out.attrs = attrs;
      else delete out.attrs;
    }
    if (Array.isArray(node.content)) out.content = node.content.filter(keeps).map(clean);
    return out;
  };
  return {
    keeps,
    clean,
    // How many empty readings were dropped since the last call.
    taken() {
      const count = stripped;
      stripped = 0;
      return count;
    },
  };
}

const STRIPPED = "Ruby mark stripped: missing ruby attribute";
const warnStripped = (message: string) => Log.warn("EditorMarkStripped", message);

// Cleans what the editor hands over before it reaches the edit buffer. It
// may drop an empty ruby reading, an empty text node or an image without an
// asset; it never drops a character of text.
export function normaliseDocument<T>(value: T, warn: (message: string) => void = warnStripped): T {
  if (!isObject(value)) return value;
  const { clean, taken } = cleaner();
  const cleaned = clean(value) as T;
  if (taken() > 0) warn(STRIPPED);
  return cleaned;
}

// The part of an editor node the reader needs: the editor's nodes never
// change once made, and a block the writer did not touch is the same node in
// the next document.
export interface EditorNode {
  readonly childCount: number;
  child(index: number): EditorNode;
  // The node with no children.
  copy(): EditorNode;
  toJSON(): unknown;
}

// Reads the editor's document as normaliseDocument(doc.toJSON()) would give
// it, each top-level block converted and cleaned once and kept for as long as
// the editor keeps that block: a hand-over of a long chapter then costs the
// blocks typed in, not the whole chapter, and keeps each untouched block the
// same object.
export function createDocumentReader(warn: (message: string) => void = warnStripped) {
  const blocks = new WeakMap<EditorNode, Json | null>();
  const { keeps, clean, taken } = cleaner();
  return (doc: EditorNode): EditorDocument => {
    const content: Json[] = [];
    for (let i = 0; i < doc.childCount; i++) {
      const node = doc.child(i);
      let block = blocks.get(node);
      if (block === undefined) {
        const json = node.toJSON();
        block = keeps(json) ? clean(json) : null;
        blocks.set(node, block);
      }
      if (block !== null) content.push(block);
    }
    if (taken() > 0) warn(STRIPPED);
    // The document's own members as its JSON has them, without its blocks.
    const out: Json = { ...(doc.copy().toJSON() as Json) };
    if (doc.childCount > 0) out.content = content;
    return out;
  };
}

import type { Node as PmNode } from "@tiptap/pm/model";
import { normaliseDocument } from "./documentNormaliser";
import type { EditorDocument } from "./editorStore";

interface Block {
  json: unknown[];
  text: string;
}

// The document handed over as it would be saved, with its JSON text. The
// editor's paragraphs are kept from one state to the next unless they
// change, so each one is read out of the editor and cleaned once, not on
// every hand-over: while the writer types on in a long chapter, a hand-over
// costs the paragraph being typed in and a step over the others.
export function createDocumentReader() {
  const blocks = new WeakMap<PmNode, Block>();
  const block = (node: PmNode): Block => {
    let known = blocks.get(node);
    if (known === undefined) {
      // Cleaned as the only block of a document, so that a top-level block
      // the cleaning drops is dropped here too.
      const json = (normaliseDocument({ type: "doc", content: [node.toJSON()] }) as { content: unknown[] }).content;
      known = { json, text: json.map((item) => JSON.stringify(item)).join(",") };
      blocks.set(node, known);
    }
    return known;
  };
  return (doc: PmNode): EditorDocument => {
    const head = normaliseDocument(doc.copy().toJSON() as Record<string, unknown>);
    delete head.content;
    const content: unknown[] = [];
    const texts: string[] = [];
    doc.forEach((node) => {
      const { json, text } = block(node);
      content.push(...json);
      if (text !== "") texts.push(text);
    });
    const document = { ...head, content } as EditorDocument;
    // The content is the last key: its brackets close the text.
    const shell = JSON.stringify({ ...head, content: [] });
    rememberText(document, `${shell.slice(0, -2)}${texts.join(",")}]}`);
    return document;
  };
}

const texts = new WeakMap<object, string>();

function rememberText(document: EditorDocument, text: string) {
  texts.set(document as object, text);
}

// The document's JSON text: the one made with it when the editor handed it
// over, else made now.
export function documentText(document: EditorDocument): string {
  return texts.get(document as object) ?? JSON.stringify(document);
}

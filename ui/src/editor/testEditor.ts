import { Editor, type JSONContent } from "@tiptap/core";
import { editorExtensions } from "./extensions";

// Test support: the real schema over a detached element.
export function editorWith(content: string | JSONContent): Editor {
  return new Editor({ element: document.createElement("div"), extensions: editorExtensions(), content });
}

// The inline content of the first block of `html` parsed through the schema.
export function parsedInline(html: string): JSONContent[] {
  const editor = editorWith(html);
  const json = editor.getJSON();
  editor.destroy();
  return json.content?.[0]?.content ?? [];
}

export function renderedHtml(content: JSONContent): string {
  const editor = editorWith({ type: "doc", content: [content] });
  const html = editor.getHTML();
  editor.destroy();
  return html;
}

export const p = (...content: JSONContent[]): JSONContent => ({ type: "paragraph", content });
export const text = (value: string, marks?: JSONContent["marks"]): JSONContent =>
  marks ? { type: "text", text: value, marks } : { type: "text", text: value };

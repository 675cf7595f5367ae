import { Log } from "../../base/logging/logger";

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

const emptyReading = (mark: Json) => {
  if (mark.type !== "ruby") return false;
  const attrs = mark.attrs;
  if (!isObject(attrs)) return true;
  return typeof attrs.ruby !== "string" || attrs.ruby === "";
};

// Cleans what the editor hands over before it reaches the edit buffer. It
// may drop an empty ruby reading, an empty text node or an image without an
// asset; it never drops a character of text.
export function normaliseDocument<T>(value: T, warn: (message: string) => void = (m) => Log.warn("EditorMarkStripped", m)): T {
  if (!isObject(value)) return value;
  let stripped = 0;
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
    if (Array.isArray(node.content)) {
      out.content = node.content
        .filter((child): child is Json => isObject(child))
        .filter((child) => !(child.type === "text" && child.text === ""))
        .filter((child) => !(child.type === "image" && !(isObject(child.attrs) && child.attrs.assetId)))
        .map(clean);
    }
    return out;
  };
  const cleaned = clean(value) as T;
  if (stripped > 0) warn("Ruby mark stripped: missing ruby attribute");
  return cleaned;
}

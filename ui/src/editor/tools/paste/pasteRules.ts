// What a paste becomes, decided in a fixed order: pictures on the
// clipboard, an address list, a picture address as text, ruby notation,
// and otherwise the editor's own handling.

export interface ClipboardView {
  imageTypes: string[];
  uriList: string | null;
  text: string;
}

export type PasteRule =
  | { kind: "images" }
  | { kind: "addresses"; inputs: string[] }
  | { kind: "pictureAddress"; input: string }
  | { kind: "notation" }
  | { kind: "plain" }
  | { kind: "default" };

const PICTURE = /\.(jpe?g|gif|png|webp)(\?.*)?$/i;
const NOTATION_SIGNS = ["《", "｜", "|", "［＃", "※"];
// A bar or a reference mark alone is ordinary text; only these make a notation.
const NOTATION_BODIES = ["《", "［＃"];

export const isPictureAddress = (text: string) => PICTURE.test(text);

// The lines of a text/uri-list worth looking at: trimmed, without blanks and comments.
export function uriLines(list: string): string[] {
  return list
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "" && !line.startsWith("#"));
}

// A local file address as its path; a web address as it is.
export function addressInput(line: string): string | null {
  if (!line.startsWith("file://")) return line;
  try {
    return decodeURIComponent(line.slice("file://".length));
  } catch {
    return null;
  }
}

export function pasteRule(clipboard: ClipboardView): PasteRule {
  if (clipboard.imageTypes.some((type) => type.startsWith("image/"))) return { kind: "images" };
  if (clipboard.uriList !== null) {
    const lines = uriLines(clipboard.uriList);
    if (lines.length > 0) {
      const inputs = lines.map(addressInput).filter((input): input is string => input !== null && isPictureAddress(input));
      return { kind: "addresses", inputs };
    }
  }
  const text = clipboard.text;
  if ((text.startsWith("http://") || text.startsWith("https://")) && isPictureAddress(text)) return { kind: "pictureAddress", input: text };
  if (NOTATION_SIGNS.some((sign) => text.includes(sign))) {
    return NOTATION_BODIES.some((sign) => text.includes(sign)) ? { kind: "notation" } : { kind: "plain" };
  }
  return { kind: "default" };
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#039;");
}

// An empty line stays an empty <p>: a <br> in it would be read back as a
// line break the writer never typed, a paragraph two lines high.
const lines = (text: string) => escapeHtml(text.replace(/\r\n?/g, "\n")).replace(/\n/g, "</p><p>");

// Each line a paragraph, an empty line an empty paragraph.
export function plainHtml(text: string): string {
  return `<p>${lines(text)}</p>`;
}

export interface Segment {
  type: "ruby" | "text";
  text: string;
  ruby?: string | null;
}

export function segmentsHtml(segments: Segment[]): string {
  const body = segments
    .map((s) => (s.type === "ruby" && s.ruby ? `<span data-rt="${escapeHtml(s.ruby)}"><span>${escapeHtml(s.text)}</span></span>` : lines(s.text)))
    .join("");
  return `<p>${body}</p>`;
}

// The parser ends its answer with a line break the pasted text may not
// have (it reads the text as whole lines); without this the paste would add
// an empty paragraph. The answer must keep every character of the pasted
// text but the ruby notation itself; one that lost or changed a character
// is not used (null), and the plain text goes in instead.
export function fitSegments(text: string, segments: Segment[]): Segment[] | null {
  const source = text.replace(/\r\n?/g, "\n");
  const fitted = [...segments];
  const last = fitted[fitted.length - 1];
  if (!source.endsWith("\n") && last !== undefined && last.type === "text" && last.text.endsWith("\n")) {
    fitted[fitted.length - 1] = { ...last, text: last.text.slice(0, -1) };
  }
  const withoutNotation = source.replace(/《[^《》]*》/g, "").replace(/[｜|]/g, "");
  const kept = fitted.map((s) => s.text).join("");
  return kept === withoutNotation ? fitted.filter((s) => s.text !== "" || s.type === "ruby") : null;
}

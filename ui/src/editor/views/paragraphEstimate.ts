import type { Node as PMNode } from "@tiptap/pm/model";

// A chapter longer than this (in document positions, about its characters)
// is laid out only near the viewport; see the style sheet's "is-long".
export const LONG_CHAPTER_SIZE = 10_000;

export const isLongChapter = (doc: PMNode): boolean => doc.content.size > LONG_CHAPTER_SIZE;

// The editor element's classes for a chapter: the long one's layout is left
// to the paragraphs near the viewport.
export const viewClass = (doc: PMNode): string =>
  isLongChapter(doc) ? "manuscript-view editor-prose is-long" : "manuscript-view editor-prose";

// The mean length in characters of a chapter's top-level paragraphs: what a
// paragraph not yet laid out is taken to hold, so that the chapter's height
// and its scroll bar come near the truth before the writer has scrolled
// through it (the window's engine keeps no scroll anchor, so a wrong guess
// moves the text when a paragraph above the view is laid out).
export function meanParagraphChars(doc: PMNode): number {
  let chars = 0;
  let count = 0;
  doc.forEach((block) => {
    if (block.type.name !== "paragraph") return;
    // The content's size counts a character a position, an inline atom one.
    chars += block.content.size;
    count++;
  });
  return count === 0 ? 0 : Math.round(chars / count);
}

// What the last view measured its lines to hold: a chapter opened next, in
// the same pane, starts with it.
let lastCharsPerLine: string | null = null;

// Sets `name` only to a new value: in the window's engine even the same
// value restyles the whole chapter on the next frame.
const setChanged = (dom: HTMLElement, name: string, value: string) => {
  if (dom.style.getPropertyValue(name) !== value) dom.style.setProperty(name, value);
};

// The guess set on a view not laid out yet, without reading its layout: the
// chapter's mean, and the line's length the last view measured. Set before
// the first frame, it is in the first layout; set after it, a long chapter
// was styled and laid out once more.
export function presetParagraphEstimate(dom: HTMLElement, doc: PMNode): void {
  setChanged(dom, "--editor-paragraph-chars", String(meanParagraphChars(doc)));
  if (lastCharsPerLine !== null) setChanged(dom, "--editor-chars-per-line", lastCharsPerLine);
}

// Sets the guess on the editor's element, with how many characters its
// lines hold; the style sheet turns the two into the height of a paragraph
// it has not laid out yet.
export function setParagraphEstimate(dom: HTMLElement, doc: PMNode): void {
  const size = parseFloat(getComputedStyle(dom).fontSize);
  const style = getComputedStyle(dom);
  const width = dom.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  if (!(size > 0) || !(width > 0)) return;
  lastCharsPerLine = String(Math.max(1, Math.floor(width / size)));
  setChanged(dom, "--editor-paragraph-chars", String(meanParagraphChars(doc)));
  setChanged(dom, "--editor-chars-per-line", lastCharsPerLine);
}

// The long chapter the editor benchmarks type into, imported as a writer's
// book would be, and the figures they print.

import {statSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {importBook, textNodes} from '../tests/e2e/editor_support.mjs';
import {verdict} from './verdict.mjs';

// --chars N types into a chapter of N characters instead (at least the
// 100,000 the open's check looks for).
const charsAt = process.argv.indexOf('--chars');
export const CHARS = charsAt < 0 ? 100_000 : Number(process.argv[charsAt + 1]);
if (!Number.isInteger(CHARS) || CHARS < 100_000) throw new Error(`--chars wants a whole number of at least 100000, not ${process.argv[charsAt + 1]}`);

export const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
// The middle value (the upper of the two middle ones for an even count).
export const median = (values) => percentile(values, 50);
export {verdict} from './verdict.mjs';

// A short chapter to open the long ones from, then a long one of each size
// in `sizes`: paragraphs of 400 characters.
function chapterText(sizes) {
  const sentence = '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。';
  const paragraph = sentence.repeat(Math.ceil(400 / sentence.length)).slice(0, 400);
  const lines = ['長い章', '著者', '', '［＃３字下げ］短［＃「短」は中見出し］', '短い本文。', ''];
  sizes.forEach((size, index) => {
    const title = index === 0 ? '長' : `長${index + 1}`;
    lines.push(`［＃３字下げ］${title}［＃「${title}」は中見出し］`);
    for (let count = 0; count < size; count += paragraph.length) lines.push(paragraph);
    lines.push('');
  });
  return lines.join('\r\n') + '\r\n';
}

// A project in `folder` holding a long chapter of each size in `sizes` and a
// short one to open them from: {project, chapters, other}, each chapter as
// {nodeId, file, size}, the long ones in the order of `sizes`.
export function longChaptersProject(folder, env, sizes) {
  const source = join(folder, 'long.txt');
  writeFileSync(source, chapterText(sizes));
  const project = importBook(folder, 'long.txt', env, source);
  const nodes = textNodes(project).map((node) => ({...node, size: statSync(node.file).size}));
  const chapters = [...nodes].sort((a, b) => a.size - b.size).slice(-sizes.length);
  const other = nodes.find((node) => !chapters.includes(node));
  if (chapters.length !== sizes.length || other === undefined) throw new Error(`the import made ${nodes.length} chapters, too few to open ${sizes.length} long ones from another`);
  const order = sizes.map((size, index) => ({size, index})).sort((a, b) => a.size - b.size);
  const placed = [];
  order.forEach(({index}, rank) => void (placed[index] = chapters[rank]));
  return {project, chapters: placed, other};
}

// The same with one long chapter of CHARS characters: {project, chapter, other}.
export function longChapterProject(folder, env) {
  const {project, chapters, other} = longChaptersProject(folder, env, [CHARS]);
  return {project, chapter: chapters[0], other};
}

// Run inside the page: starts the opening of the node `node` (`how` "node":
// the project's open command; "click": a click on the element `arg`) and
// reports, in milliseconds from that start, when the editor's DOM held the
// chapter, editable ("built": the scripts' part), and when the frame that
// first shows it had been laid out and painted ("total": what the writer
// waits for). The chapter counts as shown once the editor holds `least`
// characters. Given to the page as source text, so it may use nothing
// outside itself.
export function timeOpen(how, arg, node, done, least = 90_000) {
  const start = performance.now();
  let built = null;
  const editable = () => {
    const editor = document.querySelector(`[data-testid="editor-pane"][data-node-id="${node}"] [data-testid="manuscript-editor"][contenteditable="true"]`);
    return editor !== null && editor.textContent.length > least;
  };
  const observer = new MutationObserver(() => {
    if (built !== null || !editable()) return;
    built = performance.now();
    observer.disconnect();
    // The task after the next frame's callbacks runs once that frame's
    // style, layout and paint are done.
    requestAnimationFrame(() => setTimeout(() => done({total: performance.now() - start, built: built - start}), 0));
  });
  observer.observe(document.body, {childList: true, subtree: true, attributes: true, attributeFilter: ['contenteditable']});
  if (how === 'node') void window.__vpOpenNode(node);
  else document.querySelector(arg).click();
}

// Run inside the page once the chapter is open: the yardstick of the open,
// what the browser alone costs to show the same paragraphs — the editor's
// HTML put into a plain element with the same classes, to its first
// painted frame. Given to the page as source text.
export function timePlain(done) {
  const shown = document.querySelector('[data-testid="manuscript-editor"]');
  const html = shown.innerHTML;
  const start = performance.now();
  const plain = document.createElement('div');
  plain.className = shown.className;
  plain.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#000';
  plain.innerHTML = html;
  document.body.append(plain);
  requestAnimationFrame(() => setTimeout(() => {
    const ms = performance.now() - start;
    plain.remove();
    done(ms);
  }, 0));
}

export const openLine = (where, opened, plain) =>
  `${where}editor open, ${CHARS} characters: ${opened.total.toFixed(1)} ms to the first painted frame (goal 500 ms): ` +
  `${verdict(opened.total, 500, `${where}editor open, ${CHARS} characters`)}; ratio ${(opened.total / plain).toFixed(2)} against the same paragraphs shown in a plain ` +
  `element (${plain.toFixed(1)} ms); the chapter's DOM built after ${opened.built.toFixed(1)} ms, then ` +
  `${(opened.total - opened.built).toFixed(1)} ms of other work, layout and paint until the frame`;

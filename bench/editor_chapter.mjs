// The long chapter the editor benchmarks type into, imported as a writer's
// book would be, and the figures they print.

import {statSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {importBook, textNodes} from '../tests/e2e/editor_support.mjs';

export const CHARS = 100_000;

export const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
export const verdict = (value, goal) => (value <= goal ? 'met' : 'NOT MET');

// A short chapter to open the long one from, then the long one: paragraphs
// of 400 characters.
function chapterText() {
  const sentence = '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。';
  const lines = ['長い章', '著者', '', '［＃３字下げ］短［＃「短」は中見出し］', '短い本文。', '', '［＃３字下げ］長［＃「長」は中見出し］'];
  let count = 0;
  while (count < CHARS) {
    const paragraph = sentence.repeat(Math.ceil(400 / sentence.length)).slice(0, 400);
    lines.push(paragraph);
    count += paragraph.length;
  }
  return lines.join('\r\n') + '\r\n';
}

// A project in `folder` holding the long chapter and a short one to open it
// from: {project, chapter, other}, each chapter as {nodeId, file, size}.
export function longChapterProject(folder, env) {
  const source = join(folder, 'long.txt');
  writeFileSync(source, chapterText());
  const project = importBook(folder, 'long.txt', env, source);
  const nodes = textNodes(project).map((node) => ({...node, size: statSync(node.file).size}));
  const chapter = nodes.reduce((a, b) => (b.size > a.size ? b : a));
  const other = nodes.find((node) => node !== chapter);
  if (other === undefined) throw new Error('the import made no second chapter to open the long one from');
  return {project, chapter, other};
}

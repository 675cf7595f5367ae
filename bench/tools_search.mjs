// Highlighting every match of a two-character term in a chapter of 100,000
// characters, in Chromium against the loopback backend: from the search
// term reaching the editor to the painted frame (goal ≤ 50 ms). The
// yardstick, measured in the same run, is the browser's own highlighting
// of the same matches (CSS highlight ranges) in a plain element holding the
// same text.
//
//   node bench/tools_search.mjs            (VP_BUILD_DIR picks the program)

import {writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {importBook, Session, textNodes} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';
import {verdict} from './verdict.mjs';

const CHARS = 100_000;
const RUNS = 9;
const TERM = '猫で';
const GOAL_MS = 50;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Paragraphs of about 300 characters in which the term comes often.
function chapterText() {
  const sentence = '吾輩は猫である。猫で名前はまだ無い。薄暗い所で猫でニャーと泣いた。';
  const lines = ['検索の章', ''];
  for (let count = 0; count < CHARS; ) {
    const paragraph = sentence.repeat(Math.ceil(300 / sentence.length)).slice(0, 300);
    lines.push(paragraph);
    count += paragraph.length;
  }
  return lines.join('\r\n') + '\r\n';
}

const folders = {
  data: tempFolder('vp-bench-search-data-'),
  run: tempFolder('vp-bench-search-run-'),
  projects: tempFolder('vp-bench-search-projects-'),
  profile: tempFolder('vp-bench-search-chromium-'),
};
let session;
try {
  const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
  const source = join(folders.projects.path, 'long.txt');
  writeFileSync(source, chapterText());
  const project = importBook(folders.projects.path, 'long.txt', env, source);
  const [chapter] = textNodes(project);
  session = await Session.start(env, folders.profile.path);
  await session.openProject(project, chapter.nodeId);
  const page = session.page;
  await page.waitForFunction((chars) => (document.querySelector('.ProseMirror')?.textContent.length ?? 0) > chars * 0.9, CHARS);

  const editorRuns = await page.evaluate(async ([term, runs]) => {
    const editor = document.querySelector('.ProseMirror').editor;
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const times = [];
    for (let i = 0; i < runs; i++) {
      editor.commands.clearSearch();
      await frame();
      const start = performance.now();
      editor.commands.setSearchTerm(term);
      await frame();
      times.push(performance.now() - start);
    }
    return {times, matches: editor.storage.search.results.length, drawn: document.querySelectorAll('.ProseMirror .search-result').length};
  }, [TERM, RUNS]);

  const yardstickRuns = await page.evaluate(async ([term, runs]) => {
    const text = document.querySelector('.ProseMirror').textContent;
    const plain = document.createElement('div');
    plain.className = 'manuscript-view';
    plain.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#000;white-space:pre-wrap';
    plain.textContent = text;
    document.body.append(plain);
    const node = plain.firstChild;
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const style = document.createElement('style');
    style.textContent = '::highlight(vp-yardstick) { background: yellow; }';
    document.head.append(style);
    const times = [];
    let matches = 0;
    for (let i = 0; i < runs; i++) {
      CSS.highlights.delete('vp-yardstick');
      await frame();
      const start = performance.now();
      const lowered = text.toLowerCase();
      const ranges = [];
      for (let at = lowered.indexOf(term); at !== -1; at = lowered.indexOf(term, at + 1)) {
        const range = new Range();
        range.setStart(node, at);
        range.setEnd(node, at + term.length);
        ranges.push(range);
      }
      CSS.highlights.set('vp-yardstick', new Highlight(...ranges));
      await frame();
      times.push(performance.now() - start);
      matches = ranges.length;
    }
    return {times, matches};
  }, [TERM, RUNS]);

  const ms = median(editorRuns.times);
  const base = median(yardstickRuns.times);
  if (editorRuns.matches !== yardstickRuns.matches) console.log(`matches differ: editor ${editorRuns.matches}, yardstick ${yardstickRuns.matches}`);
  console.log(`highlighting ${editorRuns.matches} matches (${editorRuns.drawn} near the screen drawn) of a two-character term, ${CHARS} characters: median ${ms.toFixed(1)} ms ` +
              `(goal ${GOAL_MS} ms): ${verdict(ms, GOAL_MS, 'highlighting the matches of a two-character term')}; ratio ${(ms / base).toFixed(2)} against the browser's own highlighting (${base.toFixed(1)} ms)`);
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

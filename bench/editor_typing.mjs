// The manuscript editor on a chapter of 100,000 characters, in Chromium
// against the loopback backend: opening it to an editable view (goal
// ≤ 500 ms) and a key press to the painted frame (goal ≤ 16 ms median,
// ≤ 33 ms at the 95th percentile). The yardstick, measured in the same run,
// is the same key press in a plain editable element holding the same text.
//
//   node bench/editor_typing.mjs            (VP_BUILD_DIR picks the program)

import {writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {importBook, Session, textNodes} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';

const CHARS = 100_000;
const KEYS = 60;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const verdict = (value, goal) => (value <= goal ? 'met' : 'NOT MET');

// One long chapter: paragraphs of 400 characters, one title line.
function chapterText() {
  const sentence = '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。';
  const lines = ['長い章', ''];
  let count = 0;
  while (count < CHARS) {
    const paragraph = sentence.repeat(Math.ceil(400 / sentence.length)).slice(0, 400);
    lines.push(paragraph);
    count += paragraph.length;
  }
  return lines.join('\r\n') + '\r\n';
}

// Milliseconds from each real key press (its event's time stamp) to the
// frame after it, in `selector`.
async function keyToFrame(page, selector) {
  await page.locator(selector).click();
  await page.keyboard.press('End');
  await page.evaluate((selector) => {
    window.__frames = [];
    document.querySelector(selector).addEventListener('keydown', (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__frames.push(performance.now() - start), 0));
    });
  }, selector);
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press('a');
    await new Promise((r) => setTimeout(r, 40));
  }
  await page.waitForFunction((keys) => window.__frames.length >= keys, KEYS);
  return page.evaluate(() => window.__frames);
}

const folders = {
  data: tempFolder('vp-bench-editor-data-'),
  run: tempFolder('vp-bench-editor-run-'),
  projects: tempFolder('vp-bench-editor-projects-'),
  profile: tempFolder('vp-bench-editor-chromium-'),
};
let session;
try {
  const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
  const source = join(folders.projects.path, 'long.txt');
  writeFileSync(source, chapterText());
  const project = importBook(folders.projects.path, 'long.txt', env, source);
  const [chapter, other] = textNodes(project);
  session = await Session.start(env, folders.profile.path);
  await session.openProject(project, other?.nodeId ?? chapter.nodeId);

  const opened = await session.page.evaluate(async (id) => {
    const start = performance.now();
    await window.__vpOpenNode(id);
    for (;;) {
      const editor = document.querySelector('[data-testid="manuscript-editor"][contenteditable="true"]');
      if (editor && editor.textContent.length > 90_000) return performance.now() - start;
      await new Promise((r) => requestAnimationFrame(r));
    }
  }, chapter.nodeId);

  const editor = await keyToFrame(session.page, '[data-testid="manuscript-editor"]');
  const text = await session.page.evaluate(() => document.querySelector('[data-testid="manuscript-editor"]').textContent);
  await session.page.evaluate((text) => {
    const plain = document.createElement('div');
    plain.id = 'yardstick';
    plain.contentEditable = 'true';
    plain.className = 'manuscript-view';
    plain.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#000';
    plain.textContent = text;
    document.body.append(plain);
  }, text);
  const yardstick = await keyToFrame(session.page, '#yardstick');

  const median = percentile(editor, 50);
  const p95 = percentile(editor, 95);
  const base = percentile(yardstick, 50);
  console.log(`editor open, ${CHARS} characters: ${opened.toFixed(1)} ms (goal 500 ms): ${verdict(opened, 500)}`);
  console.log(`key to frame, median: ${median.toFixed(1)} ms (goal 16 ms): ${verdict(median, 16)}; ` +
              `ratio ${(median / base).toFixed(2)} against a plain editable element (${base.toFixed(1)} ms)`);
  console.log(`key to frame, 95th percentile: ${p95.toFixed(1)} ms (goal 33 ms): ${verdict(p95, 33)}`);
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

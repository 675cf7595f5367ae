// Opening a project of 5,000 chapters from the landing screen, in Chromium
// against the loopback backend: from the request to open it (as the recent
// projects menu sends it) to the frame that shows the binder's rows. The
// yardstick, measured in the same rounds, is reading the project's bind and
// asset records (every file of them read and parsed as JSON) and painting the
// same rows, as the binder shows them, in a plain element. The goal is the
// open within 3 times the yardstick (medians of the rounds).
//
//   node bench/project_open.mjs [rounds]       (VP_BUILD_DIR picks the program)

import {readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {importBook, Session} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';
import {median, verdict} from './editor_chapter.mjs';

const CHAPTERS = 5000;
const GOAL = 3;
const rounds = Number(process.argv[2] ?? 5);

function bookText() {
  const lines = ['五千章の本', '著者', ''];
  for (let c = 1; c <= CHAPTERS; c++) {
    const heading = `第${c}章`;
    lines.push(`［＃３字下げ］${heading}［＃「${heading}」は中見出し］`, `　${heading}の本文。吾輩は猫である。名前はまだ無い。`, '');
  }
  return lines.join('\r\n') + '\r\n';
}

// Run inside the page: asks the core to open `path` as the menu does and
// resolves with the milliseconds to the frame after the binder first shows
// `rows` rows.
function timeOpen([path, rows]) {
  return new Promise((resolve) => {
    const start = performance.now();
    const check = () => {
      if (document.querySelectorAll('[data-testid="binder-row"]').length >= rows) {
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
      } else {
        requestAnimationFrame(check);
      }
    };
    requestAnimationFrame(check);
    const token = sessionStorage.getItem('vp-loopback-token');
    void fetch('/emit/load-project', {
      method: 'POST',
      headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
      body: JSON.stringify(path),
    });
  });
}

// The yardstick's reading: the project's bind and asset record files read
// and parsed; milliseconds.
function timeRecords(project) {
  const start = performance.now();
  let nodes = 0;
  for (const name of readdirSync(join(project, 'binds'))) nodes += Object.keys(JSON.parse(readFileSync(join(project, 'binds', name), 'utf8')).nodes ?? {}).length;
  const folder = join(project, 'AssetMetadata');
  for (const name of readdirSync(folder)) JSON.parse(readFileSync(join(folder, name), 'utf8'));
  if (nodes < CHAPTERS) throw new Error(`the binds hold ${nodes} nodes, not ${CHAPTERS}`);
  return performance.now() - start;
}

// Run inside the page with the project open: the yardstick's painting, the
// binder's rows, as shown, put into a plain element, to its painted frame.
function timeRows() {
  const rows = [...document.querySelectorAll('[data-testid="binder-row"]')].map((row) => row.outerHTML).join('');
  const start = performance.now();
  const plain = document.createElement('div');
  plain.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#000';
  plain.innerHTML = rows;
  document.body.append(plain);
  return new Promise((resolve) =>
    requestAnimationFrame(() => setTimeout(() => {
      const ms = performance.now() - start;
      plain.remove();
      resolve(ms);
    }, 0)));
}

const folders = {
  data: tempFolder('vp-bench-open-data-'),
  run: tempFolder('vp-bench-open-run-'),
  projects: tempFolder('vp-bench-open-projects-'),
  profile: tempFolder('vp-bench-open-chromium-'),
};
const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
let session;
try {
  const source = join(folders.projects.path, 'five-thousand.txt');
  writeFileSync(source, bookText());
  const project = importBook(folders.projects.path, 'five-thousand.txt', env, source);
  session = await Session.start(env, folders.profile.path);
  const {page} = session;
  // A first open, untimed: the files come into the page cache, as they are
  // when a writer opens the project again; it also tells how many rows the
  // binder shows.
  await page.evaluate(timeOpen, [project, 1]);
  await page.locator('[data-testid="editor-pane"], [data-testid="editor-area-content"]').first().waitFor();
  const shown = await page.locator('[data-testid="binder-row"]').count();
  const opens = [];
  const records = [];
  for (let round = 0; round < rounds; round++) {
    await session.closeProject();
    opens.push(await page.evaluate(timeOpen, [project, shown]));
    await page.locator('[data-testid="editor-pane"], [data-testid="editor-area-content"]').first().waitFor();
    records.push(timeRecords(project) + (await page.evaluate(timeRows)));
  }
  const open = median(opens);
  const base = median(records);
  console.log(`project open, ${CHAPTERS} chapters (${shown} binder rows shown), medians of ${rounds} rounds`);
  console.log(`yardstick: bind and asset records read and the same rows painted   ${base.toFixed(0)} ms`);
  console.log(`landing screen to the binder painted                              ${open.toFixed(0)} ms`);
  console.log(`open / yardstick   ${(open / base).toFixed(2)}x   goal <= ${GOAL}x  ${verdict(open / base, GOAL, 'project open, 5,000 chapters: landing screen to binder painted / records read and rows painted', 'x')}`);
} catch (error) {
  console.error(String(error?.stack ?? error));
  process.exitCode = 1;
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

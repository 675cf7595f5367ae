// kill -9 at random moments while a writer types: how much typing is lost.
// Each round starts the program, opens a chapter, types a run of distinct
// characters at a writer's pace (one every 60 ms), kills the program 1.5 to
// 4.5 s after the first key and reads the chapter back. The loss of a round
// is the time from the first key missing from the file to the kill (0 when
// every key typed is there). Goal: at most the last second, worst case.
//
//   node bench/editor_kills.mjs [--kills N] [--backend loopback|window|both]
//   (VP_BUILD_DIR picks the program; 50 kills per backend unless told)

import {readFileSync} from 'node:fs';

import {importBook, Session, textNodes, WindowSession} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';
import {percentile, verdict} from './editor_chapter.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
};
const KILLS = Number(option('--kills', 50));
const BACKENDS = option('--backend', 'both') === 'both' ? ['loopback', 'window'] : [option('--backend')];
const PACE_MS = 60;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Characters that occur in no book: each key is found in the file by itself.
const KEYS = [...'ぁぃぅぇぉゃゅょゎゕゖ'];
const run = (n) => Array.from({length: n}, (_, i) => KEYS[i % KEYS.length]).join('');

// The seconds lost: the kill's time less the time the first missing key was typed.
export function lossOf(file, typed, killedAt) {
  const text = readFileSync(file, 'utf8');
  let kept = 0;
  // The run was typed at the end of a paragraph; the longest prefix found is what reached the disk.
  while (kept < typed.length && text.includes(typed.slice(0, kept + 1).map((k) => k.key).join(''))) kept += 1;
  return kept === typed.length ? 0 : (killedAt - typed[kept].at) / 1000;
}

async function round(backend, env, profile, folder, welcomed) {
  const project = importBook(folder, 'kitahara-hakushu_omoide.txt', env);
  const [chapter] = textNodes(project);
  const keys = [...run(80)];
  let session;
  let typeKey;
  let pid;
  if (backend === 'loopback') {
    session = await Session.start(env, profile, {welcomed});
    await session.openProject(project, chapter.nodeId);
    await session.page.locator('[data-testid="manuscript-editor"] p.editor-paragraph').filter({hasText: /\S/}).first().click();
    await session.page.keyboard.press('End');
    typeKey = (key) => session.page.keyboard.type(key);
    pid = session.program.child.pid;
  } else {
    session = await WindowSession.start(env, folder);
    const shown = await session.find('[data-testid="language-next"], [data-testid="landing-screen"], [data-testid="editor-pane"]');
    if ((await shown.getAttribute('data-testid')) === 'language-next') await session.passStartScreens();
    await session.openProject(project, chapter.nodeId);
    await session.typeAtEnd('');
    typeKey = (key) => session.driver.actions().sendKeys(key).perform();
    pid = session.pid();
  }
  const killAfter = 1500 + Math.random() * 3000;
  const typed = [];
  const start = Date.now();
  let killedAt = null;
  const killer = sleep(killAfter).then(() => {
    killedAt = Date.now();
    process.kill(pid, 'SIGKILL');
  });
  for (const key of keys) {
    if (killedAt !== null) break;
    const at = Date.now();
    await typeKey(key).catch(() => undefined);
    if (killedAt === null) typed.push({key, at});
    await sleep(Math.max(0, PACE_MS - (Date.now() - at)));
  }
  await killer;
  if (backend === 'loopback') await session.program.exited;
  else await session.exited();
  await session.stop().catch(() => undefined);
  if (Date.now() - start < killAfter) throw new Error('the typing ended before the kill');
  return lossOf(chapter.file, typed, killedAt);
}

for (const backend of BACKENDS) {
  const losses = [];
  const folders = {data: tempFolder('vp-bench-kills-data-'), run: tempFolder('vp-bench-kills-run-'), profile: tempFolder('vp-bench-kills-chromium-')};
  const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.data.path};
  try {
    for (let i = 0; i < KILLS; i++) {
      const projects = tempFolder('vp-bench-kills-projects-');
      try {
        losses.push(await round(backend, env, folders.profile.path, projects.path, i > 0));
      } finally {
        projects.remove();
      }
    }
  } finally {
    for (const folder of Object.values(folders)) folder.remove();
  }
  const worst = Math.max(...losses);
  console.log(`kill -9 while typing, ${backend === 'loopback' ? 'Chromium over loopback' : 'the real window'}, ${losses.length} kills: ` +
              `median loss ${percentile(losses, 50).toFixed(2)} s, worst ${worst.toFixed(2)} s (goal ≤ 1 s): ${verdict(worst, 1, `kill -9 while typing (${backend}), worst loss`, ' s')}`);
}

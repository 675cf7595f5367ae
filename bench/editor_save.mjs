// The page's own saves, in Chromium against the loopback backend.
//
// Key to bytes synced: for chapters of 1,000, 100,000 and 300,000
// characters, from the key that asks for a save (Ctrl+S after a typed key;
// the pause the page waits before saving by itself is its design, not a
// cost), as the page receives it (its event's time stamp), to the chapter's
// new bytes in place on disk. The key's trip from this process through the
// browser's automation channel is no part of what a writer waits for; the
// time from the driver's press is printed beside it. The yardstick writes the
// same bytes to a new file beside the chapter, flushes it, renames it over a
// copy and flushes the folder. Goal: within 3×.
//
// The yardstick that carries the verdict is interleaved: one write and flush
// right after each measured save has ended (the page has its answer), the
// median of those. The same operation run seven times in a row once the
// saves are over is printed beside it, without a verdict. On the shared
// virtual disk the two differ by the moment alone: traced in the kernel, a
// save's flush sends the same requests as the yardstick's (the data, the
// file's inode, its new folder entry, one cache flush), and nothing else of
// the program's or the browser's is written between the key and the rename;
// but a flush that follows another within a millisecond finds the disk at its
// quickest, and the loop in a row measured 1.5–3× less than the same flush
// taken right after each save, or the program's own flush during it.
//
// Key to frame while saves run: keys typed into the 100,000-character
// chapter as a writer types (one every 40 ms), so that the page saves by
// itself while they arrive, against the same keys with the page's saves held
// off. Goal: within 1.2× at the median and the 95th percentile.
//
//   node bench/editor_save.mjs   (VP_BUILD_DIR picks the program)

import {closeSync, fsyncSync, openSync, readFileSync, renameSync, statSync, writeFileSync, writeSync} from 'node:fs';
import {dirname, join} from 'node:path';

import {importBook, Session, textNodes} from '../tests/e2e/editor_support.mjs';
import {eventually, tempFolder} from '../tests/e2e/support.mjs';
import {percentile, verdict} from './editor_chapter.mjs';

const SIZES = [1_000, 100_000, 300_000];
const SAVES = 7;
const KEYS = 80;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A book of one chapter of `chars` characters in paragraphs of 400.
function bookText(chars) {
  const sentence = '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。';
  const lines = [`${chars}字の章`, '著者', ''];
  for (let count = 0; count < chars; count += 400) lines.push(sentence.repeat(20).slice(0, Math.min(400, chars - count)));
  return lines.join('\r\n') + '\r\n';
}

function chapterOf(folder, chars, env) {
  const source = join(folder, `book-${chars}.txt`);
  writeFileSync(source, bookText(chars));
  const project = importBook(join(folder, `p${chars}`), `book-${chars}.txt`, env, source);
  const chapter = textNodes(project).reduce((a, b) => (statSync(b.file).size > statSync(a.file).size ? b : a));
  return {project, chapter};
}

// write + fsync + rename + folder fsync of `bytes` over the copy `target`, in
// milliseconds.
function atomicWrite(target, bytes) {
  const start = performance.now();
  const temp = `${target}.tmp`;
  const fd = openSync(temp, 'w');
  writeSync(fd, bytes);
  fsyncSync(fd);
  closeSync(fd);
  renameSync(temp, target);
  const dir = openSync(dirname(target), 'r');
  fsyncSync(dir);
  closeSync(dir);
  return performance.now() - start;
}

// The median of SAVES atomic writes in a row.
function yardstickInARow(target, bytes) {
  const times = [];
  for (let i = 0; i < SAVES; i++) times.push(atomicWrite(target, bytes));
  return percentile(times, 50);
}

// How far the page's clock (its time origin plus performance.now(), the
// clock of an event's time stamp) is ahead of this process's: the sample
// whose round trip was shortest, read at its middle.
async function pageClockAhead(page) {
  let best = {trip: Infinity, ahead: 0};
  for (let i = 0; i < 15; i++) {
    const sent = performance.timeOrigin + performance.now();
    const there = await page.evaluate(() => performance.timeOrigin + performance.now());
    const back = performance.timeOrigin + performance.now();
    if (back - sent < best.trip) best = {trip: back - sent, ahead: there - (sent + back) / 2};
  }
  return best.ahead;
}

// Milliseconds from each key's event to the frame after it.
async function keyToFrame(page) {
  await page.evaluate(() => {
    window.__frames = [];
    window.__onKey = (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__frames.push(performance.now() - start), 0));
    };
    document.querySelector('[data-testid="manuscript-editor"]').addEventListener('keydown', window.__onKey);
  });
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press('a');
    await sleep(40);
  }
  await page.waitForFunction((keys) => window.__frames.length >= keys, KEYS);
  return page.evaluate(() => {
    document.querySelector('[data-testid="manuscript-editor"]').removeEventListener('keydown', window.__onKey);
    return window.__frames;
  });
}

const folders = {
  data: tempFolder('vp-bench-save-data-'),
  run: tempFolder('vp-bench-save-run-'),
  projects: tempFolder('vp-bench-save-projects-'),
  profile: tempFolder('vp-bench-save-chromium-'),
};
let session;
try {
  const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
  const books = SIZES.map((chars) => ({chars, ...chapterOf(folders.projects.path, chars, env)}));
  session = await Session.start(env, folders.profile.path);
  const {page} = session;
  const atEnd = async () => {
    await page.locator('[data-testid="manuscript-editor"] p.editor-paragraph').last().click();
    await eventually(() => page.evaluate(() => document.activeElement?.closest('[data-testid="manuscript-editor"]') !== null),
                     'the text has the focus');
    await page.keyboard.press('End');
  };

  for (const {chars, project, chapter} of books) {
    await session.openProject(project, chapter.nodeId);
    await atEnd();
    // Only the shortcut saves while this is timed.
    await page.evaluate(() => {
      window.__vpHoldAutoSave = true;
      window.__saveKeyAt = null;
      // Capturing on the window sees the key before the editor does.
      window.__onSaveKey ??= (event) => {
        if (event.ctrlKey && event.key === 's') window.__saveKeyAt = performance.timeOrigin + event.timeStamp;
      };
      window.addEventListener('keydown', window.__onSaveKey, true);
    });
    const times = [];
    const fromPress = [];
    const yardsticks = [];
    const yardstick = join(dirname(chapter.file), 'yardstick.json');
    writeFileSync(yardstick, readFileSync(chapter.file));
    const pane = page.locator('[data-testid="editor-pane"]');
    for (let i = 0; i < SAVES; i++) {
      const marker = `印${i}`;
      await page.keyboard.type(marker);
      await eventually(async () => (await session.editorState()).text.includes(marker), 'the key reached the editor');
      const before = statSync(chapter.file).ino;
      const bytes = Buffer.from(marker);
      const ahead = await pageClockAhead(page);
      await page.evaluate(() => void (window.__saveKeyAt = null));
      const saves = Number(await pane.getAttribute('data-save-count'));
      const start = performance.timeOrigin + performance.now();
      await page.keyboard.press('Control+s');
      // A save replaces the file: a new inode holding the marker. The time is
      // the one the new inode was seen at; the marker is looked for in the
      // bytes afterwards, as decoding a long chapter to find it takes this
      // process 10–30 ms, which no writer waits for.
      for (;;) {
        const now = statSync(chapter.file, {throwIfNoEntry: false});
        const seen = performance.timeOrigin + performance.now();
        if (now && now.ino !== before && readFileSync(chapter.file).includes(bytes)) {
          const keyAt = await page.evaluate(() => window.__saveKeyAt);
          if (keyAt === null) throw new Error('the page saw no Ctrl+S');
          times.push(seen - (keyAt - ahead));
          fromPress.push(seen - start);
          break;
        }
        await sleep(0.5);
      }
      // The program flushes the folder after the rename: the yardstick waits
      // for the page's answer, so that it never shares the disk with that.
      await eventually(async () => Number(await pane.getAttribute('data-save-count')) > saves, 'the save ended');
      yardsticks.push(atomicWrite(yardstick, readFileSync(chapter.file)));
    }
    await page.evaluate(() => {
      window.__vpHoldAutoSave = false;
      window.removeEventListener('keydown', window.__onSaveKey, true);
    });
    const keyToBytes = percentile(times, 50);
    const base = percentile(yardsticks, 50);
    const inARow = yardstickInARow(yardstick, readFileSync(chapter.file));
    const ratio = keyToBytes / base;
    const shown = chars.toLocaleString('en');
    console.log(`key to bytes synced, ${shown} characters, from the driver's press (the key's trip to the page counted), ` +
                `median: ${percentile(fromPress, 50).toFixed(1)} ms`);
    console.log(`key to bytes synced, ${shown} characters, median: ${keyToBytes.toFixed(1)} ms; ratio ${(keyToBytes / inARow).toFixed(2)} ` +
                `against write + fsync + rename of the same bytes ${SAVES} times in a row after the saves (${inARow.toFixed(1)} ms; no verdict)`);
    console.log(`key to bytes synced, ${shown} characters, median: ${keyToBytes.toFixed(1)} ms; ratio ${ratio.toFixed(2)} ` +
                `against write + fsync + rename of the same bytes after each save (${base.toFixed(1)} ms, goal ≤ 3): ` +
                `${verdict(ratio, 3, `key to bytes synced, ${chars} characters / atomic write after each save`, 'x')}`);
    if (chars === 100_000) {
      const saving = await keyToFrame(page);
      await page.evaluate(() => void (window.__vpHoldAutoSave = true));
      const held = await keyToFrame(page);
      await page.evaluate(() => void (window.__vpHoldAutoSave = false));
      const [m, p] = [percentile(saving, 50), percentile(saving, 95)];
      const [hm, hp] = [percentile(held, 50), percentile(held, 95)];
      const worst = Math.max(m / hm, p / hp);
      console.log(`key to frame while saves run, median ${m.toFixed(1)} ms / 95th percentile ${p.toFixed(1)} ms; saves held off ` +
                  `${hm.toFixed(1)} / ${hp.toFixed(1)} ms; ratio ${(m / hm).toFixed(2)} / ${(p / hp).toFixed(2)} (goal ≤ 1.2): ${verdict(worst, 1.2, 'key to frame while saves run / saves held off', 'x')}`);
    }
    await session.closeProject();
  }
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

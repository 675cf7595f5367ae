// Key counting's cost on the page thread: 100 key presses a second for a
// minute into a chapter of the real program (Chromium over the loopback
// backend), each press reported to the core. Goal: at most 1 ms of page work
// per press at the 95th percentile, everything included (the key handler,
// the batch of presses, its command and reply, the live status event and the
// status bar it re-renders). Work is the renderer's main-thread task time,
// sampled each second. The yardstick, measured in the same run in alternate
// stretches, is the same presses into the same editor marked as a held key's
// repeats, which take the editor's whole path but are never counted: what
// counting adds is the difference.
//
//   node bench/activity_keys.mjs            (VP_BUILD_DIR picks the program)

import {importBook, Session, textNodes} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';
import {verdict} from './verdict.mjs';

const RATE = 100;
const SECONDS = Number(process.env.VP_BENCH_SECONDS ?? 60);
const ROUNDS = 6;
const GOAL_MS = 1;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

// Presses keys into `selector` at RATE a second for `seconds`; returns the
// page's task milliseconds per press of each second, and the keydown
// dispatch times.
async function press(page, cdp, selector, repeat, seconds) {
  const taskMs = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value * 1000;
  };
  await page.evaluate(([selector, rate, repeat]) => {
    const target = document.querySelector(selector);
    target.focus();
    window.__dispatch = [];
    window.__presses = 0;
    window.__timer = setInterval(() => {
      const start = performance.now();
      // Shift alone: counted like any key, and it leaves the text as it is.
      target.dispatchEvent(new KeyboardEvent('keydown', {key: 'Shift', code: 'ShiftLeft', repeat, bubbles: true, cancelable: true}));
      target.dispatchEvent(new KeyboardEvent('keyup', {key: 'Shift', code: 'ShiftLeft', bubbles: true, cancelable: true}));
      window.__dispatch.push(performance.now() - start);
      window.__presses++;
    }, 1000 / rate);
  }, [selector, RATE, repeat]);
  const perPress = [];
  let last = await taskMs();
  let pressed = 0;
  for (let s = 0; s < seconds; s++) {
    await new Promise((r) => setTimeout(r, 1000));
    const now = await taskMs();
    const count = await page.evaluate(() => window.__presses);
    if (count > pressed) perPress.push((now - last) / (count - pressed));
    last = now;
    pressed = count;
  }
  const dispatch = await page.evaluate(() => (clearInterval(window.__timer), window.__dispatch));
  return {perPress, dispatch, pressed};
}

const folders = {
  data: tempFolder('vp-bench-activity-data-'),
  run: tempFolder('vp-bench-activity-run-'),
  projects: tempFolder('vp-bench-activity-projects-'),
  profile: tempFolder('vp-bench-activity-chromium-'),
};
let session;
try {
  const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
  const project = importBook(folders.projects.path, 'kitahara-hakushu_omoide.txt', env);
  const [chapter] = textNodes(project);
  session = await Session.start(env, folders.profile.path);
  await session.openThroughRoad(project, chapter.nodeId);
  const page = session.page;
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const before = Number((await page.getByTestId('status-keys').textContent()).replace(/[^0-9]/g, ''));

  const editor = '[data-testid="manuscript-editor"]';
  const counted = {perPress: [], dispatch: [], pressed: 0};
  const repeats = {perPress: [], dispatch: [], pressed: 0};
  for (let round = 0; round < ROUNDS; round++) {
    for (const [into, repeat] of [[counted, false], [repeats, true]]) {
      const got = await press(page, cdp, editor, repeat, SECONDS / ROUNDS);
      into.perPress.push(...got.perPress);
      into.dispatch.push(...got.dispatch);
      into.pressed += got.pressed;
    }
  }
  // The last batch reaches the status bar within a fraction of a second.
  await page.waitForFunction(
      ([before, pressed]) => Number(document.querySelector('[data-testid="status-keys"]').textContent.replace(/[^0-9]/g, '')) >= before + pressed,
      [before, counted.pressed], {timeout: 10000}).catch(() => undefined);
  const after = Number((await page.getByTestId('status-keys').textContent()).replace(/[^0-9]/g, ''));

  const p95 = percentile(counted.perPress, 95);
  const base = percentile(repeats.perPress, 95);
  const added = Math.max(0, p95 - base);
  console.log(`${counted.pressed} counted presses at ${RATE}/s; the status bar's count moved by ${after - before}`);
  console.log(`page work per press, 95th percentile: ${p95.toFixed(3)} ms counted, ${base.toFixed(3)} ms as uncounted repeats; ` +
              `added by counting ${added.toFixed(3)} ms (goal ${GOAL_MS} ms): ${verdict(added, GOAL_MS, 'page work added by counting a press, 95th percentile')}; ratio ${(p95 / base).toFixed(2)}`);
  console.log(`key handler dispatch, 95th percentile: ${percentile(counted.dispatch, 95).toFixed(3)} ms ` +
              `(uncounted repeats ${percentile(repeats.dispatch, 95).toFixed(3)} ms)`);
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

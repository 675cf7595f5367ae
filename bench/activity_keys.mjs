// Key counting's cost on the page thread: 100 key presses a second for a
// minute into a chapter of the real program (Chromium over the loopback
// backend), each press reported to the core. Goal: at most 1 ms of page work
// per press at the 95th percentile, everything included (the key handler,
// starting the command, its reply, the live status event and the status bar
// it re-renders). Work is the renderer's main-thread task time, sampled each
// second. The yardstick, measured in the same run, is the same presses into
// a plain editable element, which counts nothing.
//
//   node bench/activity_keys.mjs            (VP_BUILD_DIR picks the program)

import {importBook, Session, textNodes} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';

const RATE = 100;
const SECONDS = Number(process.env.VP_BENCH_SECONDS ?? 60);
const GOAL_MS = 1;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

// Presses keys into `selector` at RATE a second for SECONDS; returns the
// page's task milliseconds per press of each second, and the keydown
// dispatch times.
async function press(page, cdp, selector) {
  const taskMs = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value * 1000;
  };
  await page.evaluate(([selector, rate]) => {
    const target = document.querySelector(selector);
    target.focus();
    window.__dispatch = [];
    window.__presses = 0;
    window.__timer = setInterval(() => {
      const start = performance.now();
      // Shift alone: counted like any key, and it leaves the text as it is.
      target.dispatchEvent(new KeyboardEvent('keydown', {key: 'Shift', code: 'ShiftLeft', bubbles: true, cancelable: true}));
      target.dispatchEvent(new KeyboardEvent('keyup', {key: 'Shift', code: 'ShiftLeft', bubbles: true, cancelable: true}));
      window.__dispatch.push(performance.now() - start);
      window.__presses++;
    }, 1000 / rate);
  }, [selector, RATE]);
  const perPress = [];
  let last = await taskMs();
  let pressed = 0;
  for (let s = 0; s < SECONDS; s++) {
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

  const counted = await press(page, cdp, '[data-testid="manuscript-editor"]');
  const after = Number((await page.getByTestId('status-keys').textContent()).replace(/[^0-9]/g, ''));

  await page.evaluate(() => {
    const plain = document.createElement('div');
    plain.id = 'yardstick';
    plain.contentEditable = 'true';
    plain.style.cssText = 'position:fixed;inset:0;z-index:99999;background:#000';
    plain.textContent = '吾輩は猫である。';
    document.body.append(plain);
  });
  const plain = await press(page, cdp, '#yardstick');

  const p95 = percentile(counted.perPress, 95);
  const base = percentile(plain.perPress, 95);
  console.log(`${counted.pressed} presses at ${RATE}/s; the status bar's count moved by ${after - before}`);
  console.log(`page work per press, 95th percentile: ${p95.toFixed(3)} ms (goal ${GOAL_MS} ms): ${p95 <= GOAL_MS ? 'met' : 'NOT MET'}; ` +
              `ratio ${(p95 / base).toFixed(2)} against a plain editable element (${base.toFixed(3)} ms)`);
  console.log(`key handler dispatch, 95th percentile: ${percentile(counted.dispatch, 95).toFixed(3)} ms ` +
              `(plain element ${percentile(plain.dispatch, 95).toFixed(3)} ms)`);
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

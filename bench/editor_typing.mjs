// The manuscript editor on a chapter of 100,000 characters, in Chromium
// against the loopback backend: opening it to an editable view (goal
// ≤ 500 ms) and a key press to the painted frame (goal ≤ 16 ms median,
// ≤ 33 ms at the 95th percentile). The yardstick, measured in the same run,
// is the same key press in a plain editable element holding the same
// paragraphs with the same classes: what the browser alone costs.
// Then the save of that chapter from the page, one key typed before each:
// the editor's hand-over, the bridge and the core's save (goal: within 2×
// of the same document saved by a direct call to the core's command plus
// an empty round trip over the bridge, both measured in the same run).
// The open is timed from the command (or click) that opens the chapter to
// the first frame painted with it editable, and then a key must land in it;
// its yardstick is the same paragraphs shown in a plain element.
//
// With --band the keys are typed with typewriter mode on (entered the
// writer's way, through zen mode), so that the band's alignment after each
// key is counted; the goal and the yardstick stay the same, and the same keys
// typed first with the band off show what the band itself adds.
//
// The React commits made while the editor's keys are typed are counted too:
// each one walks the whole editor's DOM to save and restore the caret, so a
// commit per key makes every key slower the longer the chapter.
//
// --chars N types into a chapter of N characters instead of 100,000.
//
//   node bench/editor_typing.mjs [--band] [--chars N]   (VP_BUILD_DIR picks the program)

import {Session} from '../tests/e2e/editor_support.mjs';
import {eventually, tempFolder} from '../tests/e2e/support.mjs';
import {longChapterProject, openLine, percentile, timeOpen, timePlain, verdict} from './editor_chapter.mjs';

const KEYS = 60;
const SAVES = 7;
const BAND = process.argv.includes('--band');

// Milliseconds from each real key press (its event's time stamp) to the
// frame after it, in `selector`.
async function keyToFrame(page, selector) {
  await page.locator(selector).click();
  await page.keyboard.press('End');
  // The toolbar follows the click's caret a frame later: its drawing is not
  // the typing's.
  await new Promise((r) => setTimeout(r, 500));
  await page.evaluate((selector) => {
    window.__typingFrom = window.__vpCommits ?? 0;
    window.__frames = [];
    window.__onKey = (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__frames.push(performance.now() - start), 0));
    };
    document.querySelector(selector).addEventListener('keydown', window.__onKey);
  }, selector);
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press('a');
    await new Promise((r) => setTimeout(r, 40));
  }
  await page.waitForFunction((keys) => window.__frames.length >= keys, KEYS);
  // A listener left behind would time every key of the next pass twice over.
  return page.evaluate((selector) => {
    document.querySelector(selector).removeEventListener('keydown', window.__onKey);
    return window.__frames;
  }, selector);
}

// React's commits so far, counted through the hook its developer tools use.
function countCommits() {
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    checkDCE() {},
    onScheduleFiberRoot() {},
    onCommitFiberRoot() {
      window.__vpCommits = (window.__vpCommits ?? 0) + 1;
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    setStrictMode() {},
  };
}
const commitsTyping = (page) => page.evaluate(() => (window.__vpCommits ?? 0) - window.__typingFrom);

const folders = {
  data: tempFolder('vp-bench-editor-data-'),
  run: tempFolder('vp-bench-editor-run-'),
  projects: tempFolder('vp-bench-editor-projects-'),
  profile: tempFolder('vp-bench-editor-chromium-'),
};
let session;
try {
  const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
  const {project, chapter, other} = longChapterProject(folders.projects.path, env);
  session = await Session.start(env, folders.profile.path);
  // The hook must be there before React loads.
  await session.browser.addInitScript(countCommits);
  await session.page.reload();
  await session.page.getByTestId('main-app').waitFor({timeout: 20000});
  // Through the page's own load road: a project opened behind the page's
  // back leaves it without the project's id, and every key then goes
  // uncounted (with a warning each), which is not what a writer's key costs.
  await session.openThroughRoad(project, other.nodeId);
  // --laid-out-whole: every paragraph laid out at once, as before the editor
  // left the far ones to layout until they come near (for comparison).
  if (process.argv.includes('--laid-out-whole')) {
    await session.page.evaluate(`document.head.insertAdjacentHTML("beforeend", "<style>.manuscript-view > .editor-paragraph { content-visibility: visible !important; }</style>")`);
  }

  const opened = await session.page.evaluate(`new Promise((done) => (${timeOpen})('node', null, ${JSON.stringify(chapter.nodeId)}, done))`);
  const plain = await session.page.evaluate(`new Promise((done) => (${timePlain})(done))`);
  // Opened means a writer can type there: the first key typed lands in the
  // chapter (not timed: the driver's own round trip is no part of the open).
  await session.page.locator('[data-testid="manuscript-editor"] p.editor-paragraph').last().click();
  const before = (await session.editorState()).text.length;
  await session.page.keyboard.press('a');
  await eventually(async () => (await session.editorState()).text.length === before + 1, 'the first key landed in the chapter');

  let bandOff = null;
  if (BAND) {
    bandOff = await keyToFrame(session.page, '[data-testid="manuscript-editor"]');
    await session.page.getByTestId('status-zen').click();
    await session.page.getByTestId('exit-zen').click();
    await session.page.locator('.editor-typewriter-space').first().waitFor({state: 'attached'});
  }
  const editor = await keyToFrame(session.page, '[data-testid="manuscript-editor"]');
  const typingCommits = await commitsTyping(session.page);
  // The same keys with key counting's reports kept from the core (answered
  // at once in the page, so no batch, reply or live status follows): what
  // typing costs with counting off.
  await session.page.evaluate(() => {
    const send = window.fetch;
    window.__vpFetch = send;
    window.fetch = (url, init) => String(url).startsWith('/ipc/wr_push_keys') ? Promise.resolve(new Response('null')) : send(url, init);
    // The same on the page's socket, where the calls go while it is open.
    const post = WebSocket.prototype.send;
    window.__vpSocketSend = post;
    WebSocket.prototype.send = function (text) {
      const call = typeof text === 'string' && text.includes('"wr_push_keys"') ? JSON.parse(text) : null;
      if (call?.name !== 'wr_push_keys') return post.call(this, text);
      this.dispatchEvent(new MessageEvent('message', {data: JSON.stringify({id: call.id, ok: true, value: null})}));
    };
  });
  const uncounted = await keyToFrame(session.page, '[data-testid="manuscript-editor"]');
  await session.page.evaluate(() => {
    window.fetch = window.__vpFetch;
    WebSocket.prototype.send = window.__vpSocketSend;
  });
  await session.page.evaluate(() => {
    const shown = document.querySelector('[data-testid="manuscript-editor"]');
    const plain = document.createElement('div');
    plain.id = 'yardstick';
    plain.contentEditable = 'true';
    plain.className = shown.className;
    plain.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#000';
    plain.innerHTML = shown.innerHTML;
    document.body.append(plain);
  });
  const yardstick = await keyToFrame(session.page, '#yardstick');
  await session.page.evaluate(() => document.querySelector('#yardstick').remove());

  // The save through the page, then the core's own command with the same
  // size of document and an empty round trip, each a few times.
  const pageSaves = [];
  // On a loaded machine the driver's own round trips can outlast the pause
  // after which the editor saves by itself; the key is then on disk before
  // the save is asked for, and that save, with nothing to write, is typed
  // again rather than counted.
  let beaten = 0;
  for (let i = 0; pageSaves.length < SAVES; i++) {
    await session.page.locator('[data-testid="manuscript-editor"]').click();
    await session.page.keyboard.press('End');
    const length = (await session.editorState()).text.length;
    const savesBeforeKey = await session.page.evaluate(() => document.querySelector('[data-testid="editor-pane"]').dataset.saveCount);
    await session.page.keyboard.press('b');
    await eventually(async () => (await session.editorState()).text.length > length, 'the key reached the editor');
    // From the key's own time stamp to the pane showing the save's answer.
    const savesBeforeAsked = await session.page.evaluate(() => {
      const pane = document.querySelector('[data-testid="editor-pane"]');
      const before = pane.dataset.saveCount;
      window.__saved = new Promise((resolve) => {
        let start = null;
        window.addEventListener('keydown', (event) => void (start ??= event.timeStamp), {capture: true, once: true});
        const watch = new MutationObserver(() => {
          if (pane.dataset.saveCount === before) return;
          watch.disconnect();
          resolve({ms: performance.now() - start, wrote: pane.dataset.lastSaveUpdated === 'true'});
        });
        watch.observe(pane, {attributes: true});
      });
      return before;
    });
    await session.page.keyboard.press('Control+s');
    const saved = await session.page.evaluate(() => window.__saved);
    if (!saved.wrote) {
      if (savesBeforeAsked === savesBeforeKey) throw new Error(`save ${i + 1}, after a key the editor holds, wrote nothing`);
      if (++beaten > SAVES) throw new Error(`save ${i + 1}, after a key the editor holds, wrote nothing (and ${beaten - 1} before it)`);
      continue;
    }
    pageSaves.push(saved.ms);
  }
  const relPath = chapter.file.slice(project.length + 1);
  const direct = await session.page.evaluate(async ([relPath, count]) => {
    const token = sessionStorage.getItem('vp-loopback-token');
    const call = async (name, args) => {
      const response = await fetch(`/ipc/${name}`, {
        method: 'POST',
        headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
        body: JSON.stringify(args),
      });
      if (!response.ok) throw new Error(`${name}: ${await response.text()}`);
      return response.json();
    };
    const document = await call('cmd_load_node_content', {relPath});
    const paragraph = document.content.find((block) => block.type === 'paragraph' && block.content?.[0]?.type === 'text');
    const saves = [];
    const trips = [];
    for (let i = 0; i < count; i++) {
      paragraph.content[0].text += 'c';
      let start = performance.now();
      if (!(await call('cmd_save_node_content', {relPath, content: JSON.stringify(document)}))) throw new Error('the direct save wrote nothing');
      saves.push(performance.now() - start);
      start = performance.now();
      await call('get_recent_projects', {});
      trips.push(performance.now() - start);
    }
    return {saves, trips};
  }, [relPath, SAVES]);

  const median = percentile(editor, 50);
  const p95 = percentile(editor, 95);
  const base = percentile(yardstick, 50);
  console.log(openLine('', opened, plain));
  const mode = BAND ? ' with the typewriter band on' : '';
  console.log(`key to frame${mode}, median: ${median.toFixed(1)} ms (goal 16 ms): ${verdict(median, 16, `key to frame${mode}, median`)}; ` +
              `ratio ${(median / base).toFixed(2)} against a plain editable element (${base.toFixed(1)} ms)`);
  if (bandOff !== null) {
    const off = percentile(bandOff, 50);
    console.log(`the band's own cost: ratio ${(median / off).toFixed(2)} against the same keys with the band off (${off.toFixed(1)} ms)`);
  }
  console.log(`React commits while ${KEYS} keys were typed: ${typingCommits}`);
  console.log(`key to frame${mode}, 95th percentile: ${p95.toFixed(1)} ms (goal 33 ms): ${verdict(p95, 33, `key to frame${mode}, 95th percentile`)}`);
  const offMedian = percentile(uncounted, 50);
  const offP95 = percentile(uncounted, 95);
  console.log(`key to frame with key counting on, median ${median.toFixed(1)} ms / 95th percentile ${p95.toFixed(1)} ms; off ` +
              `${offMedian.toFixed(1)} / ${offP95.toFixed(1)} ms; ratio ${(median / offMedian).toFixed(2)} / ${(p95 / offP95).toFixed(2)} ` +
              `(goal: unchanged, within 1.25): ${verdict(Math.max(median / offMedian, p95 / offP95), 1.25, 'key to frame with key counting / off', 'x')}`);
  const pageSave = percentile(pageSaves, 50);
  const coreSave = percentile(direct.saves, 50) + percentile(direct.trips, 50);
  console.log(`save through the page, median: ${pageSave.toFixed(1)} ms; ratio ${(pageSave / coreSave).toFixed(2)} against ` +
              `the core's command and a round trip (${coreSave.toFixed(1)} ms, goal ≤ 2): ${verdict(pageSave / coreSave, 2, 'save through the page / the core command', 'x')}`);
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

// The manuscript editor on a chapter of 100,000 characters in the real
// window (WebKitGTK, driven through WebKitWebDriver under Xvfb): opening it
// from the binder to an editable view (goal ≤ 500 ms) and a key press to
// the next animation frame, measured inside the page from the key event's
// time stamp (goal ≤ 16 ms median, ≤ 33 ms at the 95th percentile). The
// yardstick, measured in the same run, is the same key press in a plain
// editable element holding the same paragraphs with the same classes.
// The open is timed from the command (or click) that opens the chapter to
// the first frame painted with it editable, and then a key must land in it;
// its yardstick is the same paragraphs shown in a plain element.
//
// The key's ratio against the plain element has a goal of its own (≤ 1.0):
// the window's engine is slow by itself under Xvfb, and whatever the editor
// adds on top is what the writer feels.
//
// --chars N types into a chapter of N characters instead of 100,000.
//
//   xvfb-run -a node bench/editor_typing_window.mjs [--chars N]   (VP_BUILD_DIR picks the program)

import {writeFileSync} from 'node:fs';

import {WindowSession} from '../tests/e2e/editor_support.mjs';
import {tempFolder, uiRequire} from '../tests/e2e/support.mjs';
import {longChapterProject, openLine, percentile, timeOpen, timePlain, verdict} from './editor_chapter.mjs';

const {By, Key} = uiRequire('selenium-webdriver');
const KEYS = 60;

if (!process.env.DISPLAY) {
  console.log('the real window needs a display: run under xvfb-run');
  process.exit(2);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Milliseconds from each key press (its event's time stamp) to the frame
// after it, in the editable element `selector`, typed at the end of
// `target` inside it.
async function keyToFrame(window, selector, target = selector) {
  await window.driver.findElement(By.css(target)).click();
  await window.driver.actions().sendKeys(Key.END).perform();
  await window.driver.executeScript((selector) => {
    window.__frames = [];
    window.__onKey = (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__frames.push(performance.now() - start), 0));
    };
    document.querySelector(selector).addEventListener('keydown', window.__onKey);
  }, selector);
  for (let i = 0; i < KEYS; i++) {
    await window.driver.actions().sendKeys('a').perform();
    await pause(40);
  }
  await window.driver.wait(() => window.driver.executeScript((keys) => window.__frames.length >= keys, KEYS), 20000);
  // A listener left behind would time every key of the next pass twice over.
  return window.driver.executeScript((selector) => {
    document.querySelector(selector).removeEventListener('keydown', window.__onKey);
    return window.__frames;
  }, selector);
}

const folders = {
  data: tempFolder('vp-bench-editor-win-data-'),
  run: tempFolder('vp-bench-editor-win-run-'),
  home: tempFolder('vp-bench-editor-win-home-'),
  projects: tempFolder('vp-bench-editor-win-projects-'),
};
let window;
try {
  const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
  const {project, chapter, other} = longChapterProject(folders.projects.path, env);
  window = await WindowSession.start(env);
  const shown = await window.find('[data-testid="language-next"], [data-testid="landing-screen"], [data-testid="editor-pane"]');
  if ((await shown.getAttribute('data-testid')) === 'language-next') await window.passStartScreens();
  await window.openProject(project, other.nodeId);
  // --laid-out-whole: every paragraph laid out at once, as before the editor
  // left the far ones to layout until they come near (for comparison).
  if (process.argv.includes('--laid-out-whole')) {
    await window.driver.executeScript(`document.head.insertAdjacentHTML("beforeend", "<style>.manuscript-view > .editor-paragraph { content-visibility: visible !important; }</style>")`);
  }

  // From the click on the chapter's row in the binder to the editor holding
  // its text, editable.
  const label = `[data-testid="binder-row"][data-node-id="${chapter.nodeId}"] [data-testid="row-label"]`;
  await window.find(label);
  const opened = await window.driver.executeAsyncScript(
    `(${timeOpen})('click', arguments[0], arguments[1], arguments[arguments.length - 1])`, label, chapter.nodeId);
  const plain = await window.driver.executeAsyncScript(`(${timePlain})(arguments[arguments.length - 1])`);
  // Opened means a writer can type there: the first key typed lands in the
  // chapter (not timed: the driver's own round trip is no part of the open).
  const last = '[data-testid="manuscript-editor"] p.editor-paragraph:last-of-type';
  await window.driver.findElement(By.css(last)).click();
  const length = async () => (await window.editorText()).length;
  const before = await length();
  await window.driver.actions().sendKeys('a').perform();
  await window.driver.wait(async () => (await length()) === before + 1, 20000, 'the first key landed in the chapter');

  const editor = await keyToFrame(window, '[data-testid="manuscript-editor"]', '[data-testid="manuscript-editor"] p.editor-paragraph:last-of-type');
  await window.driver.executeScript(() => {
    const shown = document.querySelector('[data-testid="manuscript-editor"]');
    const plain = document.createElement('div');
    plain.id = 'yardstick';
    plain.contentEditable = 'true';
    plain.className = shown.className;
    plain.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#000';
    plain.innerHTML = shown.innerHTML;
    document.body.append(plain);
  });
  const yardstick = await keyToFrame(window, '#yardstick');

  const median = percentile(editor, 50);
  const p95 = percentile(editor, 95);
  const base = percentile(yardstick, 50);
  console.log(openLine('real window: ', opened, plain));
  console.log(`real window: key to frame, median: ${median.toFixed(1)} ms (goal 16 ms): ${verdict(median, 16, 'real window: key to frame, median')}; ` +
              `ratio ${(median / base).toFixed(2)} against a plain editable element (${base.toFixed(1)} ms)`);
  console.log(`real window: key to frame against the plain element, median: ratio ${(median / base).toFixed(2)} (goal ≤ 1.0): ` +
              `${verdict(median / base, 1, 'real window: key to frame / a plain editable element', 'x')}`);
  console.log(`real window: key to frame, 95th percentile: ${p95.toFixed(1)} ms (goal 33 ms): ${verdict(p95, 33, 'real window: key to frame, 95th percentile')}`);
} catch (error) {
  if (window) writeFileSync('/tmp/e3win.png', await window.driver.takeScreenshot(), 'base64');
  console.error(String(error), await window?.driver.getPageSource().then((s) => s.slice(0, 600)));
  process.exitCode = 1;
} finally {
  await window?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

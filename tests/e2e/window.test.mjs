// The real window under Xvfb, driven through WebKitWebDriver: the same page
// in WebKitGTK, served from the custom scheme, with a call and an event each
// way through the script message handler, a dialog answered by the scripted
// dialogs, a file round trip in the picked folder and a picture of it through
// the asset scheme.

import assert from 'node:assert/strict';
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {demoProgram, launchWindow, tempFolder, tinyPng, uiRequire} from './support.mjs';

const {By, until} = uiRequire('selenium-webdriver');

const haveDisplay = Boolean(process.env.DISPLAY);
const skip = haveDisplay ? false : 'needs a display (run under xvfb-run)';

let launched;
let driver;
let dataHome;
let runtimeDir;
let work;
let outside;

const text = async (id) =>
    (await driver.findElement(By.css(`[data-testid="${id}"]`))).getText();
const click = async (id) =>
    (await driver.findElement(By.css(`[data-testid="${id}"]`))).click();
// As long as the other files' waits: a window on a busy machine can take
// seconds to answer a request of its own schemes.
async function waitForText(id, wanted) {
  let shown = '';
  await driver.wait(async () => (shown = await text(id)).includes(wanted), 20000)
    .catch(() => assert.fail(`${id} never showed ${wanted}; it showed ${JSON.stringify(shown)}`));
}

before(async () => {
  if (!haveDisplay) return;
  dataHome = tempFolder('vp-e2e-window-');
  runtimeDir = tempFolder('vp-e2e-window-run-');
  work = tempFolder('vp-e2e-window-work-');
  outside = tempFolder('vp-e2e-window-outside-');
  writeFileSync(join(work.path, 'picture.png'), tinyPng);
  writeFileSync(join(outside.path, 'picture.png'), tinyPng);
  launched = await launchWindow({XDG_DATA_HOME: dataHome.path, XDG_RUNTIME_DIR: runtimeDir.path},
                                {program: demoProgram, args: ['--backend', 'window', '--automation', '--scripted-dialogs']});
  driver = launched.driver;
  await driver.wait(until.elementLocated(By.css('[data-testid="call"]')), 20000);
});

after(async () => {
  await launched?.close();
  dataHome?.remove();
  runtimeDir?.remove();
  work?.remove();
  outside?.remove();
});

test('the window shows the embedded page from the custom scheme', {skip}, async () => {
  assert.match(await driver.getCurrentUrl(), /^vp:\/\/localhost\//);
  assert.equal(await text('call'), 'コアを呼び出す');
});

test('a command call travels to the core and back', {skip}, async () => {
  await click('call');
  await waitForText('call-result', '{"pong":"こんにちは"}');
});

test('an event travels from the core to the page', {skip}, async () => {
  await click('ask-event');
  await waitForText('event-result', '{"text":"コアから"}');
});

test('an event travels from the page to the core', {skip}, async () => {
  await click('emit');
  await waitForText('emit-result', 'ページから');
});

test('a service command the permission table does not grant is refused', {skip}, async () => {
  await click('refused');
  await waitForText('refused-result', 'is not allowed for the window `main`');
  assert.equal(await text('refused-result'),
               'Command `plugin:window|close` is not allowed for the window `main`');
  const shot = await driver.takeScreenshot();
  writeFileSync(join(process.env.VP_E2E_SHOTS ?? dataHome.path, 'window.png'), shot, 'base64');
});

test('a picked folder is reached by the file system and the asset scheme', {skip}, async () => {
  await driver.executeAsyncScript(
      (answer, done) => window.__VP_SHELL__.invoke('demo_queue_dialog', {answer}).then(done, done),
      work.path);
  await click('pick');
  await waitForText('picked-result', work.path);
  await click('roundtrip');
  await waitForText('roundtrip-result', 'ページから書いた一行');
  assert.equal(readFileSync(join(work.path, 'demo-note.txt'), 'utf8'), 'ページから書いた一行');
  await waitForText('asset-result', '表示できました');
  const load = (path) => driver.executeAsyncScript((path, done) => {
    const img = new Image();
    img.onload = () => done(`loaded ${img.naturalWidth}`);
    img.onerror = () => done('refused');
    img.src = 'asset://localhost' + path.split('/').map(encodeURIComponent).join('/');
  }, path);
  assert.equal(await load(join(work.path, 'picture.png')), 'loaded 2');
  assert.equal(await load(join(outside.path, 'picture.png')), 'refused');
  // The window paints a moment after the page's last change.
  await driver.sleep(300);
  const shot = await driver.takeScreenshot();
  writeFileSync(join(process.env.VP_E2E_SHOTS ?? dataHome.path, 'window-files.png'), shot, 'base64');
});

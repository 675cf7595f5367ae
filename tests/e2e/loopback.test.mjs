// The interface page in Debian's Chromium against the loopback backend: a
// command call, an event each way, a refused permission and a refused token,
// a dialog answered by the scripted dialogs, a file written and read back in
// the picked folder and a picture of that folder through the asset protocol.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {existsSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {chromiumArgs, demoProgram, startLoopback, tempFolder, tinyPng, uiRequire} from './support.mjs';

const {chromium} = uiRequire('playwright-core');

let shell;
let address;
let profile;
let dataHome;
let runtimeDir;
let browser;
let page;
let work;
let outside;

before(async () => {
  dataHome = tempFolder('vp-e2e-data-');
  work = tempFolder('vp-e2e-work-');
  outside = tempFolder('vp-e2e-outside-');
  writeFileSync(join(work.path, 'picture.png'), tinyPng);
  writeFileSync(join(outside.path, 'picture.png'), tinyPng);
  runtimeDir = tempFolder('vp-e2e-run-');
  shell = startLoopback({XDG_DATA_HOME: dataHome.path, XDG_RUNTIME_DIR: runtimeDir.path});
  address = await shell.address;
  profile = tempFolder('vp-e2e-chromium-');
  // A fresh profile for every run, so Chromium has nothing of its own to fetch.
  browser = await chromium.launchPersistentContext(profile.path, {
    executablePath: '/usr/bin/chromium',
    args: chromiumArgs,
    viewport: {width: 1000, height: 760},
  });
  page = browser.pages()[0] ?? (await browser.newPage());
  // The shell's demonstration view of the page: the application itself needs
  // the program's commands, which the demonstration shell does not have.
  await page.goto(address.url.replace('/#', '/?window=shell-demo#'));
  await page.getByTestId('call').waitFor();
});

after(async () => {
  await browser?.close();
  await shell?.stop();
  profile?.remove();
  dataHome?.remove();
  runtimeDir?.remove();
  work?.remove();
  outside?.remove();
});

test('the token leaves the address bar and the page is Japanese first', async () => {
  assert.equal(new URL(page.url()).hash, '');
  assert.equal(await page.getByTestId('call').textContent(), 'コアを呼び出す');
});

test('a command call travels to the core and back', async () => {
  await page.getByTestId('call').click();
  await page.getByText('{"pong":"こんにちは"}').waitFor();
  assert.equal(await page.getByTestId('call-result').textContent(), '{"pong":"こんにちは"}');
});

test('an event travels from the core to the page', async () => {
  await page.getByTestId('ask-event').click();
  await page.getByText('{"text":"コアから"}').waitFor();
});

test('an event travels from the page to the core', async () => {
  await page.getByTestId('emit').click();
  await page.getByTestId('emit-result').getByText('ページから').waitFor();
  const shown = JSON.parse(await page.getByTestId('emit-result').textContent());
  assert.equal(shown.text, 'ページから');
});

test('a service command the permission table does not grant is refused', async () => {
  await page.getByTestId('refused').click();
  await page.getByText('is not allowed for the window').waitFor();
  assert.equal(
      await page.getByTestId('refused-result').textContent(),
      'Command `plugin:window|close` is not allowed for the window `main`',
  );
  await page.getByTestId('language').click();
  await page.getByText('Call the core').waitFor();
  await page.screenshot({path: join(process.env.VP_E2E_SHOTS ?? profile.path, 'loopback.png')});
});

test('a wrong or missing token gets 401 and a foreign origin 403', async () => {
  const call = (headers) =>
      fetch(`http://127.0.0.1:${address.port}/ipc/ping`, {method: 'POST', headers, body: '{}'});
  assert.equal((await call({})).status, 401);
  assert.equal(
      (await call({
        Authorization: 'Bearer ' +
            '0'.repeat(64)
      })).status,
      401);
  assert.equal((await call({Authorization: `Bearer ${address.token}`})).status, 200);
  assert.equal(
      (await call({Authorization: `Bearer ${address.token}`, Origin: 'http://example.org'})).status,
      403,
  );
  // The same from the page itself, whose fetch the browser sends with its origin.
  const status = await page.evaluate(
      async () => (await fetch('/ipc/ping', {method: 'POST', body: '{}'})).status);
  assert.equal(status, 401);
});

test('a second launch hands its arguments over and ends with 0', async () => {
  const events = await fetch(`http://127.0.0.1:${address.port}/events?token=${address.token}`);
  const reader = events.body.getReader();
  const second = spawn(demoProgram, ['--backend', 'loopback', '/projects/saga'], {
    env: {...process.env, XDG_DATA_HOME: dataHome.path, XDG_RUNTIME_DIR: runtimeDir.path},
    stdio: 'ignore',
  });
  const code = await new Promise((resolve) => second.once('exit', resolve));
  assert.equal(code, 0);
  let stream = '';
  const decoder = new TextDecoder();
  while (!stream.includes('event: single-instance')) {
    const {value, done} = await reader.read();
    if (done) break;
    stream += decoder.decode(value, {stream: true});
  }
  await reader.cancel();
  const match = /event: single-instance\ndata: (.*)\n/.exec(stream);
  assert.ok(match, stream);
  assert.deepEqual(JSON.parse(match[1]).slice(1), ['--backend', 'loopback', '/projects/saga']);
});

test('a picked folder is reached by the file system and the asset protocol', async () => {
  const assetStatus = async (path) =>
      (await fetch(`http://127.0.0.1:${address.port}/asset${path}?token=${address.token}`)).status;
  // Before the user picks it, the folder is out of reach.
  assert.equal(await assetStatus(join(work.path, 'picture.png')), 403);
  const queued = await fetch(`http://127.0.0.1:${address.port}/ipc/demo_queue_dialog`, {
    method: 'POST',
    headers: {Authorization: `Bearer ${address.token}`},
    body: JSON.stringify({answer: work.path}),
  });
  assert.equal(queued.status, 200);
  await page.getByTestId('language').click();  // back to Japanese
  await page.getByTestId('pick').click();
  await page.getByTestId('picked-result').getByText(work.path).waitFor();

  await page.getByTestId('roundtrip').click();
  await page.getByTestId('roundtrip-result').getByText('ページから書いた一行').waitFor();
  assert.equal(readFileSync(join(work.path, 'demo-note.txt'), 'utf8'), 'ページから書いた一行');

  await page.getByTestId('asset-result').getByText('表示できました').waitFor();
  assert.equal(await page.getByTestId('asset-image').evaluate((img) => img.naturalWidth), 2);
  const inside = await fetch(
      `http://127.0.0.1:${address.port}/asset${join(work.path, 'picture.png')}?token=${address.token}`);
  assert.equal(inside.status, 200);
  assert.equal(inside.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await inside.arrayBuffer()), tinyPng);
  // Outside the picked folder, through "..", or without the token: refused.
  assert.equal(await assetStatus(join(outside.path, 'picture.png')), 403);
  assert.equal(await assetStatus(`${work.path}/..${outside.path.slice(outside.path.lastIndexOf('/'))}/picture.png`), 403);
  assert.equal(
      (await fetch(`http://127.0.0.1:${address.port}/asset${join(work.path, 'picture.png')}`)).status,
      401);
  // The page's own attempt at a file outside fails to load.
  const shown = await page.evaluate(async (path) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('loaded');
    img.onerror = () => resolve('refused');
    img.src = document.querySelector('[data-testid="asset-image"]').src.replace(
        /\/asset\/[^?]*/, '/asset' + path.split('/').map(encodeURIComponent).join('/'));
  }), join(outside.path, 'picture.png'));
  assert.equal(shown, 'refused');
  assert.ok(!existsSync(join(outside.path, 'demo-note.txt')));
  await page.screenshot({path: join(process.env.VP_E2E_SHOTS ?? profile.path, 'loopback-files.png')});
});

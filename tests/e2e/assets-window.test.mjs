// The asset manager and the to-do drawer in the real window (WebKitGTK through
// WebKitWebDriver): the project's picture is shown through the window's asset
// scheme, a hostile record's file is not, and a to-do added with Ctrl+Enter is
// stored. Screenshots go to VP_E2E_SHOTS (default: build/e2e-shots).

import assert from 'node:assert/strict';
import {randomUUID} from 'node:crypto';
import {spawn} from 'node:child_process';
import {existsSync, mkdirSync, readdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, readJson} from './editor_support.mjs';
import {buildDir, eventually, freePort, tempFolder, tinyPng, uiRequire} from './support.mjs';

const {By, Key, until, WebDriver, Capabilities} = uiRequire('selenium-webdriver');
const {Executor, HttpClient} = uiRequire('selenium-webdriver/http');

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');

describe('assets in the real window', {skip}, () => {
  let folders;
  let driverProcess;
  let driver;
  let env;

  const find = (id) => driver.wait(until.elementLocated(By.css(`[data-testid="${id}"]`)), 20000);
  const click = async (id) => (await find(id)).click();
  const emit = (name, payload) => driver.executeScript((n, p) => window.__VP_SHELL__.emit(n, p), name, payload);
  const shot = async (name) => {
    await driver.sleep(400);
    writeFileSync(join(shots, `${name}.png`), await driver.takeScreenshot(), 'base64');
  };
  const loaded = (id) => driver.executeScript(
      (row) => {
        const img = document.querySelector(`[data-testid="asset-row-${row}"] img`);
        return img === null ? 'none' : img.complete && img.naturalWidth === 2 ? 'shown' : 'not shown';
      }, id);

  before(async () => {
    mkdirSync(shots, {recursive: true});
    folders = {data: tempFolder('vp-e2e-assets-win-data-'), run: tempFolder('vp-e2e-assets-win-run-'), home: tempFolder('vp-e2e-assets-win-home-')};
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    const port = await freePort();
    driverProcess = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {env: {...process.env, ...env}, stdio: 'ignore'});
    const url = `http://127.0.0.1:${port}`;
    await eventually(() => fetch(`${url}/status`).then((r) => r.ok, () => false), 'WebKitWebDriver listens');
    const capabilities = new Capabilities();
    const {appProgram} = await import('./support.mjs');
    capabilities.set('webkitgtk:browserOptions', {binary: appProgram, args: ['--automation']});
    driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
  });

  after(async () => {
    await driver?.quit().catch(() => undefined);
    if (driverProcess && driverProcess.exitCode === null) {
      const ended = new Promise((resolve) => driverProcess.once('exit', resolve));
      driverProcess.kill('SIGTERM');
      await ended;
    }
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test("the project's picture is shown, a hostile record's file is not, and a to-do is stored", async () => {
    const project = importBook(folders.home.path, 'kitahara-hakushu_omoide.txt', env);
    writeFileSync(join(project, 'resources', 'moon.png'), tinyPng);
    const now = new Date().toISOString();
    const record = (id, source, path, title) => ({id, asset_type: 'image', kind: 'blob', source, path, title, is_trashed: false, created_at: now, updated_at: now, meta: null});
    const moon = randomUUID();
    const passwd = randomUUID();
    for (const r of [record(moon, 'relative', 'resources/moon.png', '月'), record(passwd, 'absolute', '/etc/passwd', 'passwd')]) {
      writeFileSync(join(project, 'AssetMetadata', `${r.id}.json`), JSON.stringify(r, null, 2));
    }
    for (const id of ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) await click(id);
    await find('landing-screen');
    await emit('load-project', project);
    await find('project-header');
    await click('activity-assets');
    await find(`asset-row-${moon}`);
    await eventually(async () => (await loaded(moon)) === 'shown', 'the picture came through the asset scheme');
    await eventually(async () => (await loaded(passwd)) !== 'shown', 'the hostile record was looked at');
    assert.notEqual(await loaded(passwd), 'shown');
    await shot('assets-window-manager');

    await click('activity-binder');
    await click('activity-todo');
    const entry = await find('project-todos-entry');
    await entry.sendKeys('見直す');
    await entry.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
    const file = join(project, 'config', 'todos.json');
    await eventually(() => existsSync(file) && readJson(file).items?.[0]?.text === '見直す', 'the to-do was stored');
    await shot('assets-window-todo');
    assert.ok(readdirSync(join(project, 'AssetMetadata')).length >= 2);
  });
});

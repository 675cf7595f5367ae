// The binder in the real window under Xvfb, driven through WebKitWebDriver on
// the sample project: the tree is the bind file, a click opens a row, a
// chapter and a section are added, and one goes to the trash; the bind files
// follow.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {bindOnDisk, outline} from './binder_support.mjs';
import {appProgram, buildDir, eventually, freePort, tempFolder, uiRequire} from './support.mjs';

const {By, until, WebDriver, Capabilities} = uiRequire('selenium-webdriver');
const {Executor, HttpClient} = uiRequire('selenium-webdriver/http');

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');

describe('the binder in the real window', {skip}, () => {
  let folders;
  let driverProcess;
  let driver;
  let project;
  let bindId;

  const find = (css) => driver.wait(until.elementLocated(By.css(css)), 20000);
  const shell = (name, args) => driver.executeAsyncScript(
      (n, a, done) => window.__VP_SHELL__.invoke(n, a).then((r) => done({ok: r}), (e) => done({error: String(e)})),
      name, args);
  const shot = async (name) => {
    await driver.sleep(300);
    writeFileSync(join(shots, `${name}.png`), await driver.takeScreenshot(), 'base64');
  };
  const row = (id) => `[data-testid="binder"] [data-testid="binder-row"][data-node-id="${id}"]`;
  const rowIds = () => driver.executeScript(() =>
    [...document.querySelectorAll('[data-testid="binder"] [data-testid="binder-row"]')].map(
        (r) => `${r.getAttribute('data-depth')}:${r.getAttribute('data-node-id')}`));

  before(async () => {
    mkdirSync(shots, {recursive: true});
    folders = {data: tempFolder('vp-e2e-binder-win-data-'), run: tempFolder('vp-e2e-binder-win-run-'), home: tempFolder('vp-e2e-binder-win-home-')};
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    const port = await freePort();
    driverProcess = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {env: {...process.env, ...env}, stdio: 'ignore'});
    const url = `http://127.0.0.1:${port}`;
    await eventually(() => fetch(`${url}/status`).then((r) => r.ok, () => false), 'WebKitWebDriver listens');
    const capabilities = new Capabilities();
    capabilities.set('webkitgtk:browserOptions', {binary: appProgram, args: ['--automation']});
    driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
    for (const id of ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) {
      await (await find(`[data-testid="${id}"]`)).click();
    }
    await find('[data-testid="landing-screen"]');
    const sample = await shell('cmd_get_sample_project_path', {});
    assert.ok(sample.ok, JSON.stringify(sample));
    // The core answers with a file address.
    project = sample.ok.startsWith('file:') ? decodeURIComponent(new URL(sample.ok).pathname) : sample.ok;
    await (await find('[data-testid="landing-sample"]')).click();
    await find('[data-testid="binder"] [data-testid="binder-row"]');
    const tree = await find('[data-testid="binder"] [data-testid^="dnd-tree-"]');
    bindId = (await tree.getAttribute('data-testid')).slice('dnd-tree-'.length);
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

  test('the tree is the bind file, and a click opens a row', async () => {
    assert.deepEqual(await rowIds(), outline(bindOnDisk(project, bindId)));
    const ids = await rowIds();
    const target = ids[1].split(':')[1];
    await (await find(`${row(target)} [data-testid="row-label"]`)).click();
    await eventually(async () => (await (await find(row(target))).getAttribute('data-active')) === 'true', 'the row is active');
    await shot('binder-window-sample');
  });

  test('adds a chapter and a section', async () => {
    const added = [];
    for (const [button, name] of [['add-chapter', 'Window chapter'], ['add-page', 'Window section']]) {
      const before = (await rowIds()).length;
      await (await find(`[data-testid="${button}"]`)).click();
      const field = await find('[role="dialog"] input');
      await field.sendKeys(name);
      await (await find('[role="dialog"] .ui-button-primary')).click();
      const ids = await eventually(async () => ((await rowIds()).length === before + 1 ? rowIds() : null), `${name} added`);
      added.push(ids[ids.length - 1].split(':')[1]);
    }
    assert.deepEqual(await rowIds(), outline(bindOnDisk(project, bindId)));
    await shot('binder-window-added');
  });

  test('sends the section to the trash from its menu', async () => {
    const ids = await rowIds();
    const section = ids[ids.length - 1].split(':')[1];
    await driver.actions().move({origin: await find(row(section))}).perform();
    await (await find(`${row(section)} [data-testid="row-options"]`)).click();
    await (await find(`${row(section)} [data-testid="row-delete-self"]`)).click();
    await eventually(() => bindOnDisk(project, 'trush')?.nodes?.[section] && !bindOnDisk(project, bindId).nodes[section], 'in the trash file');
  });
});

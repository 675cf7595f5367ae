// The project road in the real window under Xvfb, driven through
// WebKitWebDriver: the landing screen, the sample project, one held by
// another program refused with a message, a project opened
// from the recent list (the native menu's event), the title following, and
// closing the window with a project open: the page answers the core's save
// request, the exit lines come in order, no lock is left, status 0.

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {appProgram, buildDir, eventually, holdLock, launchWindow, tempFolder, uiRequire} from './support.mjs';

const {By, until} = uiRequire('selenium-webdriver');

const haveDisplay = Boolean(process.env.DISPLAY);
const skip = haveDisplay ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');

describe('the project road in the real window', {skip}, () => {
  let folders;
  let launched;
  let driver;
  let statusFile;

  const log = () =>
    readFileSync(join(folders.data.path, 'com.virako.pennwick', 'logs', 'virako-pennwick.current.log'), 'utf8');
  const find = (id) => driver.wait(until.elementLocated(By.css(`[data-testid="${id}"]`)), 20000);
  const click = async (id) => (await find(id)).click();
  const shell = (name, args) => driver.executeAsyncScript(
      (n, a, done) => window.__VP_SHELL__.invoke(n, a).then((r) => done({ok: r}), (e) => done({error: String(e)})),
      name, args);
  const emit = (name, payload) => driver.executeScript((n, p) => window.__VP_SHELL__.emit(n, p), name, payload);
  const shot = async (name) => {
    await driver.sleep(400);
    writeFileSync(join(shots, `${name}.png`), await driver.takeScreenshot(), 'base64');
  };
  const opened = async (name) => {
    await eventually(async () => {
      const found = await driver.findElements(By.css('[data-testid="project-header"]'));
      return found.length > 0 && (await found[0].getText()) === name;
    }, `${name} opened`);
    await eventually(async () => (await shell('plugin:window|title', {label: 'main'})).ok === `Virako Pennwick ${name}`,
                     `the title names ${name}`);
  };

  before(async () => {
    mkdirSync(shots, {recursive: true});
    folders = {
      data: tempFolder('vp-e2e-road-win-data-'),
      run: tempFolder('vp-e2e-road-win-run-'),
      home: tempFolder('vp-e2e-road-win-home-'),
      tools: tempFolder('vp-e2e-road-win-tools-'),
    };
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    statusFile = join(folders.tools.path, 'status');
    launched = await launchWindow(env, {tools: folders.tools.path});
    driver = launched.driver;
  });

  after(async () => {
    await launched?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('the landing screen, then the sample project', async () => {
    for (const id of ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) await click(id);
    await find('landing-screen');
    assert.equal((await (await find('landing-sample')).getText()).trim(), 'サンプルプロジェクト');
    await shot('road-window-landing');
    await click('landing-sample');
    await eventually(async () => (await driver.findElements(By.css('[data-testid="project-header"]'))).length > 0,
                     'the sample opened');
    const name = await (await find('project-header')).getText();
    assert.equal((await shell('plugin:window|title', {label: 'main'})).ok, `Virako Pennwick ${name}`);
    await shot('road-window-sample');
  });

  test('a project held by another program stays closed and the landing screen says so', async () => {
    const folder = join(folders.home.path, '貸出中');
    execFileSync(appProgram, ['fixture', '-o', folder, '-v', '0.1.0'], {env: {...process.env, HOME: folders.home.path}});
    const release = await holdLock(join(folder, '.lock'));
    try {
      await emit('load-project', folder);
      const notice = await find('load-refusal');
      await eventually(async () => (await notice.getAttribute('data-kind')) === 'in_use', 'the lock refusal shown');
      assert.match(await (await find('load-refusal-text')).getText(), /別のウィンドウ（または別のVirako Pennwick）で開かれています/);
      await find('landing-screen');
      assert.equal((await shell('get_fsm_state', {fsmId: 'project_io'})).ok, 'Closed');
      await shot('road-window-locked-refused');
    } finally {
      release();
    }
  });

  test('a project opens from the recent list and the title follows', async () => {
    // A project of the current format, made with the program's own fixture tool.
    const folder = join(folders.home.path, '小説');
    execFileSync(appProgram, ['fixture', '-o', folder, '-v', '0.1.0'], {env: {...process.env, HOME: folders.home.path}});
    const file = join(folder, 'project.json.vpen');
    writeFileSync(file, JSON.stringify({...JSON.parse(readFileSync(file, 'utf8')), name: '小説'}, null, 2));
    await emit('load-project', join(folders.home.path, '小説'));
    await opened('小説');
    const recent = (await shell('get_recent_projects', {})).ok;
    assert.equal(recent[0].path, join(folders.home.path, '小説'));
    assert.ok(existsSync(join(folders.home.path, '小説', '.lock')));
    await shot('road-window-recent');
  });

  test('closing the window with a project open saves through the page and ends cleanly', async () => {
    await Promise.race([driver.close().catch(() => undefined), new Promise((r) => setTimeout(r, 3000))]);
    const status = await eventually(() => existsSync(statusFile) && readFileSync(statusFile, 'utf8').trim(),
                                    'the program ended');
    assert.equal(status, '0');
    const lines = log();
    let at = 0;
    for (const line of ['[Exit] Beginning core-orchestrated exit sequence', '[Exit] Requesting frontend auto-save...',
                        '[Exit] Frontend auto-save completed', '[Exit] All clear. Exiting process.']) {
      const found = lines.indexOf(line, at);
      assert.ok(found >= 0, `the log lacks "${line}" after position ${at}`);
      at = found;
    }
    assert.ok(!existsSync(join(folders.home.path, '小説', '.lock')), 'the project lock is left behind');
  });
});

// The native menu of the real window under Xvfb: the recent-project list
// stored before the start is loaded during set-up, an add shows in "Open
// Recent" after update_menu_labels, and choosing an entry there sends
// "load-project" with that entry's path to the page. A driver cannot reach
// the GTK menu bar, so the page asks the window (in automation mode only) to
// open the submenus and fire the item's own activate signal, the signal a
// click fires.

import assert from 'node:assert/strict';
import {existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {eventually, launchWindow, tempFolder, uiRequire} from './support.mjs';

const {By, until} = uiRequire('selenium-webdriver');

const haveDisplay = Boolean(process.env.DISPLAY);
const skip = haveDisplay ? false : 'needs a display (run under xvfb-run)';

describe('the native menu', {skip}, () => {
  let folders;
  let launched;
  let driver;
  let recentFile;

  const invoke = (name, args) => driver.executeAsyncScript(
      (name, args, done) => window.__VP_SHELL__.invoke(name, args)
                                .then((value) => done({value}), (error) => done({error: String(error)})),
      name, args);

  // Opens the submenus by their labels, takes a picture, then activates the
  // item; resolves with the "load-project" payload that comes back.
  async function choose(open, id, shot) {
    await driver.executeScript(() => {
      window.__loaded = [];
      window.__stopLoaded?.();
      window.__stopLoaded =
          window.__VP_SHELL__.listen('load-project', (payload) => window.__loaded.push(payload));
    });
    await driver.executeScript((request) => window.__VP_SHELL__.emit('vp-automation-menu', request),
                               {open, activate: id, shot});
    return eventually(() => driver.executeScript(() => window.__loaded[0]), `load-project from ${id}`);
  }

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-menu-data-'),
      run: tempFolder('vp-e2e-menu-run-'),
      project: tempFolder('vp-e2e-menu-project-'),
    };
    const appData = join(folders.data.path, 'com.virako.pennwick');
    mkdirSync(appData, {recursive: true});
    recentFile = join(appData, 'recent_projects.json');
    writeFileSync(recentFile, JSON.stringify([
      {name: 'Stored One', path: '/stored/one', last_node_id: 'n1'},
      {name: '保存二', path: '/stored/two', last_node_id: null},
    ], null, 2));
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    launched = await launchWindow(env);
    driver = launched.driver;
    // The small demonstration page is enough: the menu needs only the bridge.
    const demo = new URL(await driver.getCurrentUrl());
    demo.search = '?window=shell-demo';
    await driver.get(demo.toString());
    await driver.wait(until.elementLocated(By.css('[data-testid="greet-result"]')), 20000);
  });

  after(async () => {
    await launched?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('the stored list is loaded during set-up', async () => {
    assert.deepEqual(await invoke('get_recent_projects', {}), {value: [
      {name: 'Stored One', path: '/stored/one', last_node_id: 'n1'},
      {name: '保存二', path: '/stored/two', last_node_id: null},
    ]});
  });

  test('Open Recent opens the project it shows', async () => {
    const project = folders.project.path;
    assert.deepEqual(await invoke('add_to_recent', {name: 'Added', path: project}), {value: null});
    assert.deepEqual(await invoke('update_menu_labels', {lang: 'en'}), {value: null});
    const shots = process.env.VP_E2E_SHOTS ?? folders.data.path;
    const shot = join(shots, 'menu-open-recent.png');
    assert.equal(await choose(['File', 'Open Recent'], `recent-project-${project}`, shot), project);
    assert.ok(existsSync(shot), 'no picture of the open menu');
    // The add reached the file, ahead of the two stored entries.
    assert.deepEqual(JSON.parse(readFileSync(recentFile, 'utf8')).map((e) => e.path),
                     [project, '/stored/one', '/stored/two']);
  });

  test('the Japanese menu opens its entries too', async () => {
    assert.deepEqual(await invoke('update_menu_labels', {lang: 'ja'}), {value: null});
    assert.equal(await choose(['ファイル', '最近使った項目'], 'recent-project-/stored/two'), '/stored/two');
  });

  test('the debugger entry opens a second window that shows the machines and only reads', async () => {
    const main = await driver.getWindowHandle();
    const page = new URL(await driver.getCurrentUrl());
    page.search = '';
    await driver.get(page.toString());
    await driver.wait(until.elementLocated(By.css('[data-testid]')), 20000);
    await driver.executeScript(() => window.__VP_SHELL__.emit('vp-automation-menu', {activate: 'debug-fsm-ui'}));
    const handles = await eventually(async () => {
      const all = await driver.getAllWindowHandles();
      return all.length === 2 ? all : null;
    }, 'the debugger window');
    await driver.switchTo().window(handles.find((h) => h !== main));
    await driver.wait(until.elementLocated(By.css('[data-testid="fsm-card-app"]')), 20000);
    assert.match(await driver.getCurrentUrl(), /\?window=fsm-debugger$/);
    const refused = await invoke('cmd_save_config_file', {name: 'x.json', value: '{}'});
    assert.match(refused.error ?? '', /The debugger window only reads: cmd_save_config_file is refused there$/);
    assert.equal(typeof (await invoke('get_runtime_snapshot', {})).value, 'object');
    const shots = process.env.VP_E2E_SHOTS ?? folders.data.path;
    await driver.takeScreenshot().then((png) => writeFileSync(join(shots, 'debugger-window.png'), png, 'base64'));
    await driver.close();
    await driver.switchTo().window(main);
    await eventually(async () => (await driver.getAllWindowHandles()).length === 1, 'the debugger closed');
  });
});

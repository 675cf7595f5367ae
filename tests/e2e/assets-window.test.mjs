// The asset manager and the to-do drawer in the real window (WebKitGTK through
// WebKitWebDriver): the project's picture is shown through the window's asset
// scheme, a hostile record's file is not, and a to-do added with Ctrl+Enter is
// stored; pictures moved out and reconnected, a binder search and a restart. Screenshots go to VP_E2E_SHOTS (default: build/e2e-shots).

import assert from 'node:assert/strict';
import {randomUUID} from 'node:crypto';
import {existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {addNodes, caretPlace, searchTarget} from './assets_support.mjs';
import {assetRecords, importBook, readJson, textNodes, WindowSession} from './editor_support.mjs';
import {buildDir, eventually, launchWindow, silentServer, tempFolder, tinyPng, uiRequire} from './support.mjs';

const {By, Key, until} = uiRequire('selenium-webdriver');

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');

describe('assets in the real window', {skip}, () => {
  let folders;
  let launched;
  let driver;
  let env;
  let project;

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
    launched = await launchWindow(env);
    driver = launched.driver;
  });

  after(async () => {
    await launched?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test("the project's picture is shown, a hostile record's file is not, and a to-do is stored", async () => {
    project = importBook(folders.home.path, 'kitahara-hakushu_omoide.txt', env);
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

  // A web picture's download may wait two minutes; twenty waiting at once
  // hold back neither the writer's save nor any other answer to the page.
  test('twenty stalled picture downloads hold back neither a save nor an answer', async () => {
    assert.ok(project, 'the project of the test before is open');
    const shell = (name, args) => driver.executeAsyncScript(
        (n, a, done) => window.__VP_SHELL__.invoke(n, a).then((r) => done({ok: r}), (e) => done({error: String(e)})),
        name, args);
    const silent = await silentServer();
    try {
      const picture = await shell('cmd_register_asset', {input: `${silent.url}/never.png`, assetType: 'image', title: '遅い'});
      assert.ok(picture.ok, picture.error);
      await driver.executeScript((id) => {
        window.__vpStalled = Array.from({length: 20}, () =>
          window.__VP_SHELL__.invoke('cmd_internalize_asset', {assetId: id}).then(() => 'copied', (e) => String(e)));
      }, picture.ok.id);
      // Sixteen wait on the silent server, the rest for a place of their own.
      await eventually(async () => silent.held() >= 16, 'the downloads reached the silent server', 10000);
      let started = Date.now();
      assert.match((await shell('greet', {name: '作家'})).ok, /作家/);
      assert.ok(Date.now() - started < 1000, `greet took ${Date.now() - started} ms`);

      await click('activity-binder');
      // A chapter of the book, opened from the binder.
      const [chapter] = textNodes(project);
      await (await driver.wait(until.elementLocated(By.css(
          `[data-testid="binder"] [data-testid="binder-row"][data-node-id="${chapter.nodeId}"] [data-testid="row-label"]`)), 20000)).click();
      const paragraph = await driver.wait(
          until.elementLocated(By.css('[data-testid="manuscript-editor"] p.editor-paragraph')), 20000);
      await paragraph.click();
      await driver.actions().sendKeys(Key.END).sendKeys('待たずに').perform();
      const text = () => driver.executeScript(() => document.querySelector('[data-testid="manuscript-editor"]').textContent);
      await eventually(async () => (await text()).includes('待たずに'), 'the typed words reached the editor');
      const saves = () => driver.executeScript(
          () => Number(document.querySelector('[data-testid="editor-pane"]').getAttribute('data-save-count')));
      const before = await saves();
      started = Date.now();
      await driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
      await eventually(async () => (await saves()) > before, 'the save ended', 10000);
      const took = Date.now() - started;
      assert.ok(took < 1000, `the save took ${took} ms`);
      const files = textNodes(project).map((node) => readFileSync(node.file, 'utf8'));
      assert.ok(files.some((file) => file.includes('待たずに')), 'the typed words are on disk');
    } finally {
      await silent.close();
    }
    // Their answers still reach the page, once the server has given up.
    const outcomes = await driver.executeAsyncScript((done) => Promise.all(window.__vpStalled ?? []).then(done));
    assert.equal(outcomes.length, 20);
    for (const outcome of outcomes) assert.match(outcome, /Failed to download asset/);
  });
});

// The same writer's round in the window, where a run under WebKitWebDriver
// answers file dialogs with the page's own chooser (the native one lies
// outside the page): a picture moved out through the save chooser, a missing
// one shown as such and reconnected, a binder search that opens the chapter
// at the match, and everything still there after the program restarts.
describe('asset moves, search and a restart in the real window', {skip}, () => {
  let folders;
  let env;
  let session;
  const drive = () => session.driver;
  const find = (id) => session.find(`[data-testid="${id}"]`);
  const click = async (id) => (await find(id)).click();
  const within = async (dialogId, label) => {
    await find(dialogId);
    await (await session.find(`[role="dialog"] .ui-button-primary`)).click();
    // The closing dialog's elements may go while they are being looked up.
    await eventually(async () => (await drive().findElements(By.css(`[data-testid="${dialogId}"]`))).length === 0, `${label} closed`);
  };
  const records = assetRecords;
  const shown = (css) => drive().executeScript(
      (c) => { const img = document.querySelector(c); return img !== null && img.complete && img.naturalWidth === 2; }, css);
  const openRow = async (nodeId) => (await session.find(`[data-testid="binder-row"][data-node-id="${nodeId}"] [data-testid="row-label"]`)).click();
  const chooserTo = async (folder) => {
    await find('chooser');
    // WebKitWebDriver's pointer gives no double click; the event is the one
    // the chooser opens a folder on.
    await drive().executeScript((entry) => entry.dispatchEvent(new MouseEvent('dblclick', {bubbles: true})),
                                await find(`chooser-entry-${folder}`));
    await eventually(async () => (await drive().executeScript((el) => el.textContent, await find('chooser-path'))).endsWith(`/${folder}`),
                     `the chooser shows ${folder}`);
  };
  const shot = async (name) => {
    await drive().sleep(400);
    writeFileSync(join(shots, `${name}.png`), await drive().takeScreenshot(), 'base64');
  };

  before(async () => {
    mkdirSync(shots, {recursive: true});
    folders = {data: tempFolder('vp-e2e-assets-win2-data-'), run: tempFolder('vp-e2e-assets-win2-run-'), home: tempFolder('vp-e2e-assets-win2-home-')};
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    mkdirSync(join(folders.home.path, 'pics'));
    writeFileSync(join(folders.home.path, 'pics', 'cover.png'), tinyPng);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('move out, reconnect, search and restart', async () => {
    const project = importBook(folders.home.path, 'kitahara-hakushu_omoide.txt', env);
    // Before the added nodes, whose text files do not exist yet.
    const {nodes, chapter: searched, target} = searchTarget(project);
    writeFileSync(join(project, 'resources', 'moon.png'), tinyPng);
    writeFileSync(join(project, 'resources', 'star.png'), tinyPng);
    const [moon, gone, chapter, scene, star] = [0, 1, 2, 3, 4].map(() => ({nodeId: randomUUID(), id: randomUUID()}));
    addNodes(project, [
      {nodeId: star.nodeId, record: {id: star.id, asset_type: 'image', source: 'relative', path: 'resources/star.png', title: '星'}},
      {nodeId: moon.nodeId, record: {id: moon.id, asset_type: 'image', source: 'relative', path: 'resources/moon.png', title: '月'}},
      {nodeId: gone.nodeId, record: {id: gone.id, asset_type: 'image', source: 'relative', path: 'resources/gone.png', title: '消えた絵'}},
      {nodeId: chapter.nodeId, record: {id: chapter.id, asset_type: 'toc', kind: 'composite', source: 'managed', path: `nodes/${chapter.id}.json`, title: '第二章', meta: {subtype: 'chapter'}}},
      {nodeId: scene.nodeId, parent: chapter.nodeId, record: {id: scene.id, asset_type: 'text', kind: 'composite', source: 'managed', path: `nodes/${scene.id}.json`, title: '夜の場面', note: ''}},
    ]);
    session = await WindowSession.start(env);
    await session.passStartScreens();
    await session.openProject(project, nodes[0].nodeId);

    // Out of the project through the save chooser.
    await click('activity-assets');
    await (await session.find(`[data-testid="asset-row-${moon.id}"] [data-testid="asset-externalize"]`)).click();
    await within('externalize-dialog', 'the question');
    await chooserTo('pics');
    await (await find('chooser-name')).clear();
    await (await find('chooser-name')).sendKeys('moon.png');
    await shot('assets-window-externalize');
    await (await session.find('[role="dialog"] .ui-button-primary')).click();
    const outside = join(folders.home.path, 'pics', 'moon.png');
    await eventually(() => records(project)[moon.id]?.path === outside, 'the picture was moved out');
    // The old file goes once the record is written.
    await eventually(() => !existsSync(join(project, 'resources', 'moon.png')), 'the original left resources');
    await eventually(() => shown(`[data-testid="asset-row-${moon.id}"] img`), 'the moved picture is shown');
    await (await session.find(`[data-testid="asset-row-${moon.id}"] [data-testid="asset-title"]`)).click();
    // A clear() would blur the field, which closes it.
    await (await session.find(`[data-testid="asset-row-${moon.id}"] [data-testid="asset-title-field"]`))
        .sendKeys(Key.END, Key.BACK_SPACE, '満月', Key.ENTER);
    await eventually(() => records(project)[moon.id].title === '満月', 'the new title was stored');

    // Missing, then reconnected.
    await click('activity-binder');
    await openRow(gone.nodeId);
    await find('image-failed');
    await shot('assets-window-missing');
    await click('activity-assets');
    await (await session.find(`[data-testid="asset-row-${gone.id}"] [data-testid="asset-reconnect"]`)).click();
    await click('reconnect-local');
    await chooserTo('pics');
    await click('chooser-entry-cover.png');
    await (await session.find('[role="dialog"] .ui-button-primary')).click();
    await within('leave-resources-dialog', 'the resources question');
    await eventually(() => records(project)[gone.id].path === join(folders.home.path, 'pics', 'cover.png'), 'the picture was reconnected');
    await click('activity-binder');
    await openRow(nodes[0].nodeId);
    await openRow(gone.nodeId);
    await eventually(() => shown('[data-testid="image-picture"]'), 'the reconnected picture is shown');

    // A note card, saved on blur.
    await openRow(chapter.nodeId);
    const note = await session.find('[aria-label="Note for 夜の場面"]');
    await note.sendKeys('月が出る');
    await click('chapter-kind');
    await eventually(() => records(project)[scene.id].note === '月が出る', 'the note was stored on blur');

    // The binder search.
    await (await find('binder-search')).sendKeys(target.term);
    // Keys come slower than the search's pause on a loaded machine, so a
    // part of the term may be answered first; its rows would move under
    // the pointer when the whole term's answer comes.
    await eventually(async () => (await drive().executeScript(() => document.querySelector('[data-search-for]')?.getAttribute('data-search-for'))) === target.term,
                     'the binder shows the answer for the whole term');
    await (await session.find(`[data-testid="binder-row"][data-node-id="${searched.nodeId}-fragment-0"] [data-testid="row-label"]`)).click();
    await session.find(`[data-testid="editor-pane"][data-node-id="${searched.nodeId}"] [data-testid="manuscript-editor"]`);
    const at = await eventually(async () => {
      const now = await drive().executeScript(caretPlace);
      return now?.id === target.id && now.visible ? now : null;
    }, 'the caret is in the matching paragraph, on screen');
    assert.equal(at.marked, target.term);
    await shot('assets-window-search-jump');
    await (await find('binder-search')).clear();
    // The chapter shown is recorded as the project's last a moment after it opens.
    await eventually(async () => {
      const recent = (await session.shell('get_recent_projects')).ok ?? [];
      return recent.some((entry) => entry.last_node_id === searched.nodeId);
    }, 'the chapter shown was recorded as the last one');

    // A real restart: the window goes, the program starts again.
    await session.stop();
    session = await WindowSession.start(env);
    // The program opens the project the writer left open, at the chapter last shown.
    await session.find(`[data-testid="editor-pane"][data-node-id="${searched.nodeId}"] [data-testid="manuscript-editor"]`);
    await click('activity-assets');
    const shownTitle = await session.find(`[data-testid="asset-row-${moon.id}"] [data-testid="asset-title"]`);
    await eventually(async () => (await drive().executeScript((el) => el.textContent, shownTitle)) === '満月', 'the title after the restart');
    await eventually(() => shown(`[data-testid="asset-row-${star.id}"] img`), "the project's picture is shown after the restart");
    await click('activity-binder');
    await openRow(chapter.nodeId);
    const card = await session.find('[aria-label="Note for 夜の場面"]');
    assert.equal(await drive().executeScript((el) => el.value, card), '月が出る');
    await shot('assets-window-restarted');
  });
});

// The project's assets, chapter and image panes, drawers and text import in
// Chromium against the loopback backend: a picture added through the picker
// from a file, listed, retitled and deleted in the manager; a picture from a
// local https server (a throw-away certificate authority the program is told
// to trust) shown and copied into the project; a hostile
// project's records that open and read nothing outside it; a chapter's note
// cards saved on blur; a picture moved out through the save chooser, a
// missing one shown as such and reconnected; a binder search that opens the
// chapter at the match; assets, titles and note cards after a restart of
// the program; to-dos kept across a reopening and an unreadable list
// left alone; books imported through the page. Screenshots go to
// VP_E2E_SHOTS when it is set.

import assert from 'node:assert/strict';
import {randomUUID} from 'node:crypto';
import {chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, afterEach, before, describe, test} from 'node:test';

import {addNodes, caretPlace, mainBind, searchTarget} from './assets_support.mjs';
import {assetRecords, importBook, readJson, Session, textNodes} from './editor_support.mjs';
import {chooseInPage, eventually, localHttps, root, silentServer, tempFolder, tinyPng} from './support.mjs';

const shots = process.env.VP_E2E_SHOTS ?? null;
const books = join(root, 'tests', 'fixtures', 'aozora');

describe('assets, panes, drawers and import', () => {
  let folders;
  let env;
  let session;
  let web;
  const served = [];
  const page = () => session.page;
  const shot = async (name) => {
    if (shots === null) return;
    mkdirSync(shots, {recursive: true});
    await page().waitForTimeout(300);
    await page().screenshot({path: join(shots, `${name}.png`)});
  };
  // Walks the page's file chooser from the home folder down to a file.
  const choose = (...names) => chooseInPage(page(), ...names);
  const records = assetRecords;
  const openTab = async (id) => page().getByTestId(`activity-${id}`).click();
  // Back to the binder and the editor, then the project closes.
  const leave = async () => {
    await openTab('binder');
    await session.closeProject();
  };

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-assets-data-'),
      run: tempFolder('vp-e2e-assets-run-'),
      home: tempFolder('vp-e2e-assets-home-'),
      profile: tempFolder('vp-e2e-assets-chromium-'),
      tls: tempFolder('vp-e2e-assets-tls-'),
    };
    web = await localHttps(folders.tls.path, (req, res) => {
      served.push(`${req.method} ${req.url} ${req.headers['user-agent'] ?? ''}`);
      if (req.url !== '/moon.png') {
        res.writeHead(404);
        return res.end();
      }
      res.writeHead(200, {'Content-Type': 'image/png'});
      res.end(tinyPng);
    });
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path,
           VIRAKO_PENNWICK_TRUSTED_CA: web.cert};
    mkdirSync(join(folders.home.path, 'pics'));
    writeFileSync(join(folders.home.path, 'pics', 'cover.final.png'), tinyPng);
    // The browser stands in for the web view, which shows web pictures itself.
    session = await Session.start(env, folders.profile.path, {ignoreHTTPSErrors: true});
  });

  // A test that failed half-way leaves its project open; the next one starts
  // from the landing screen all the same.
  afterEach(async (t) => {
    if (await page().getByTestId('landing-screen').count() > 0) return;
    await shot(`assets-left-${t.name.slice(0, 24).replace(/\W+/g, '-')}`);
    await leave().catch(() => undefined);
  });

  after(async () => {
    await session?.stop();
    await web?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('a picture from a file is added through the picker, listed, retitled and deleted', async () => {
    const project = importBook(join(folders.home.path), 'kitahara-hakushu_omoide.txt', env);
    const [first] = textNodes(project);
    await session.openProject(project, first.nodeId);
    await page().evaluate(() => window.__vpOpenDialog('image'));
    await page().getByTestId('asset-picker').waitFor();
    await page().getByTestId('picker-address').fill('http://example.com/a.png');
    assert.match(await page().getByTestId('picker-status').textContent(), /https/);
    assert.equal(await page().getByTestId('picker-add-url').isDisabled(), true);
    await page().getByTestId('picker-address').fill('');
    await page().getByTestId('picker-choose-file').click();
    await choose('pics', 'cover.final.png');
    await eventually(async () => (await page().getByTestId('picker-title').inputValue()) === 'cover.final',
                     'the title took the file name without its extension');
    await shot('assets-picker-file');
    await page().getByTestId('picker-add-file').click();
    await page().getByTestId('asset-picker').waitFor({state: 'detached'});
    const added = () => Object.values(records(project)).find((r) => r.asset_type === 'image');
    await eventually(async () => added() !== undefined, 'the picture was registered');
    const picture = added();
    assert.equal(picture.title, 'cover.final');
    await page().locator(`[data-testid="manuscript-editor"] img`).first().waitFor();

    await openTab('assets');
    const row = page().getByTestId(`asset-row-${picture.id}`);
    await row.waitFor();
    await eventually(async () => row.locator('img').evaluate((img) => img.complete && img.naturalWidth === 2),
                     'the thumbnail loaded through the asset protocol');
    await shot('assets-manager');

    await row.getByTestId('asset-title').click();
    await row.getByTestId('asset-title-field').fill('   ');
    await row.getByTestId('asset-title-field').press('Enter');
    assert.equal(await row.getByTestId('asset-title-field').count(), 1, 'a blank title closed the field');
    await row.getByTestId('asset-title-field').fill('表紙');
    await row.getByTestId('asset-title-field').press('Enter');
    await eventually(async () => records(project)[picture.id].title === '表紙', 'the new title was stored');
    assert.equal(await row.getByTestId('asset-title').textContent(), '表紙');

    // Copied into the project, it is shown from the project's own folder.
    await row.getByTestId('asset-internalize').click();
    await eventually(async () => records(project)[picture.id].source === 'relative', 'the picture was copied in');
    assert.ok(existsSync(join(project, records(project)[picture.id].path)));
    await row.getByTestId('asset-externalize').waitFor();
    await eventually(async () => row.locator('img').evaluate((img) => img.complete && img.naturalWidth === 2),
                     "the thumbnail loaded from the project's folder");

    await page().getByTestId('asset-search').fill('PNG');
    await row.waitFor();
    await page().getByTestId('asset-search').fill('no such asset');
    await page().getByTestId('asset-empty').waitFor();
    await page().getByTestId('asset-search').fill('');

    await row.getByTestId('asset-delete').click();
    await page().getByTestId('page-dialog-ok').click();
    await row.waitFor({state: 'detached'});
    assert.equal(existsSync(join(project, 'AssetMetadata', `${picture.id}.json`)), false);
    await leave();
  });

  test('a picture from an https address is added through the picker, shown, and copied in by the core', async () => {
    const project = importBook(join(folders.home.path, 'web'), 'kitahara-hakushu_omoide.txt', env);
    const [first] = textNodes(project);
    await session.openProject(project, first.nodeId);
    await page().evaluate(() => window.__vpOpenDialog('image'));
    await page().getByTestId('asset-picker').waitFor();
    await page().getByTestId('picker-address').fill(`${web.url.replace('https:', 'http:')}/moon.png`);
    assert.equal(await page().getByTestId('picker-status').textContent(),
                 'URLエラー: 画像と動画は https のURLのみ使用できる');
    assert.equal(await page().getByTestId('picker-add-url').isDisabled(), true);
    const address = `${web.url}/moon.png`;
    await page().getByTestId('picker-address').fill(address);
    assert.equal(await page().getByTestId('picker-status').textContent(), 'URL確認: OK');
    await page().getByTestId('picker-title').fill('月');
    await shot('assets-picker-web');
    await page().getByTestId('picker-add-url').click();
    await page().getByTestId('asset-picker').waitFor({state: 'detached'});
    const added = () => Object.values(records(project)).find((r) => r.asset_type === 'image');
    await eventually(async () => added() !== undefined, 'the web picture was registered');
    const picture = added();
    assert.deepEqual([picture.source, picture.path, picture.title], ['web', address, '月']);
    const shown = (img) => img.evaluate((i) => i.complete && i.naturalWidth === 2);
    const inEditor = page().locator(`[data-testid="manuscript-editor"] img[src="${address}"]`);
    await inEditor.waitFor();
    await eventually(async () => shown(inEditor), 'the editor shows the web picture');
    await shot('assets-web-editor');

    await openTab('assets');
    const row = page().getByTestId(`asset-row-${picture.id}`);
    await eventually(async () => shown(row.locator('img')), 'the manager shows the web picture');
    await shot('assets-web-manager');
    // The core fetches it itself, trusting only the authority it was given.
    const before = served.length;
    await row.getByTestId('asset-internalize').click();
    await eventually(async () => records(project)[picture.id].source === 'relative', 'the web picture was copied in');
    assert.ok(served.slice(before).some((line) => line.startsWith('GET /moon.png')), 'the core did not fetch it');
    assert.deepEqual(readFileSync(join(project, records(project)[picture.id].path)), tinyPng);
    await eventually(async () => shown(row.locator('img')), "the thumbnail loaded from the project's folder");
    await leave();
  });

  // A web picture's download may wait two minutes; twenty waiting at once
  // hold back neither the writer's save nor any other answer to the page.
  test('twenty stalled picture downloads hold back neither a save nor an answer', async () => {
    const silent = await silentServer();
    const project = importBook(join(folders.home.path, 'stalled'), 'kitahara-hakushu_omoide.txt', env);
    const [first] = textNodes(project);
    try {
      await session.openProject(project, first.nodeId);
      const picture = await session.call('cmd_register_asset',
                                         {input: `${silent.url}/never.png`, assetType: 'image', title: '遅い'});
      await page().evaluate((id) => {
        window.__vpStalled = Array.from({length: 20}, () =>
          window.__vpInvoke('cmd_internalize_asset', {assetId: id}).then(() => 'copied', (e) => String(e)));
      }, picture.id);
      // Sixteen wait on the silent server, the rest for a place of their own.
      await eventually(async () => silent.held() >= 16, 'the downloads reached the silent server', 10000);
      let started = Date.now();
      assert.match(await page().evaluate(() => window.__vpInvoke('greet', {name: '作家'})), /作家/);
      assert.ok(Date.now() - started < 1000, `greet took ${Date.now() - started} ms`);
      await page().locator('[data-testid="manuscript-editor"] p.editor-paragraph').first().click();
      await page().keyboard.press('End');
      await session.typeAndWait('待たずに');
      started = Date.now();
      assert.equal(await session.saveByShortcut(), true);
      const took = Date.now() - started;
      assert.ok(took < 1000, `the save took ${took} ms`);
      assert.match(readFileSync(first.file, 'utf8'), /待たずに/);
    } finally {
      await silent.close();
    }
    // Their answers still reach the page, once the server has given up.
    const outcomes = await page().evaluate(() => Promise.all(window.__vpStalled ?? []));
    assert.equal(outcomes.length, 20);
    for (const outcome of outcomes) assert.match(outcome, /Failed to download asset/);
    await leave();
  });

  test('a hostile project opens without reading or launching anything outside it', async () => {
    const project = importBook(join(folders.home.path, 'received'), 'kitahara-hakushu_omoide.txt', env);
    writeFileSync(join(project, 'resources', 'run.png'), '#!/bin/sh\ntouch /tmp/vp-hostile\n');
    chmodSync(join(project, 'resources', 'run.png'), 0o755);
    writeFileSync(join(project, 'resources', '.key.png'), tinyPng);
    const hostile = [
      {name: 'passwd', source: 'absolute', path: '/etc/passwd'},
      {name: 'climb', source: 'relative', path: '../../x'},
      {name: 'program', source: 'relative', path: 'resources/run.png'},
      {name: 'hidden', source: 'relative', path: 'resources/.key.png'},
    ].map((h) => ({...h, nodeId: randomUUID(), id: randomUUID()}));
    addNodes(project, hostile.map((h) => ({nodeId: h.nodeId, record: {id: h.id, asset_type: 'image', source: h.source, path: h.path, title: h.name}})));
    const [first] = textNodes(project);
    await session.openProject(project, first.nodeId);
    const launches = [];
    page().on('request', (request) => {
      if (/plugin%3Aopener|plugin:opener/.test(request.url())) launches.push(request.url());
    });
    // The calls sent on the page's socket, which no request shows.
    await page().evaluate(() => {
      const send = WebSocket.prototype.send;
      window.__vpOpenerCalls = [];
      WebSocket.prototype.send = function (text) {
        if (/"plugin:opener/.test(String(text))) window.__vpOpenerCalls.push(JSON.parse(text).name);
        return send.call(this, text);
      };
    });
    for (const h of hostile) {
      await page().evaluate((id) => window.__vpOpenNode(id), h.nodeId);
      await page().getByTestId('image-pane').waitFor();
      await eventually(async () => (await page().getByTestId('image-path').textContent()) === h.path, `${h.name} is open`);
      const toast = (text) => page().getByTestId('toast').filter({hasText: text});
      await eventually(async () => (await toast('開けませんでした').count()) === 0, 'the last refusals went away');
      await page().getByTestId('image-open-file').click();
      await eventually(async () => (await toast('ファイルを開けませんでした').count()) > 0, `opening ${h.name} was refused`);
      // A browser cannot be shown a folder of the program's machine.
      assert.equal(await page().getByTestId('image-open-folder').count(), 0, 'a folder is offered over loopback');
    }
    await shot('assets-hostile');
    launches.push(...await page().evaluate(() => window.__vpOpenerCalls));
    assert.deepEqual(launches, [], 'the page asked the opener to launch something');
    assert.equal(existsSync('/tmp/vp-hostile'), false);
    const served = await page().evaluate(async () => {
      const token = sessionStorage.getItem('vp-loopback-token');
      return (await fetch(`/asset/etc/passwd?token=${encodeURIComponent(token)}`)).status;
    });
    assert.notEqual(served, 200, '/etc/passwd was served to the page');
    await leave();
  });

  test("a chapter's notes are cards saved on blur, and its kind converts", async () => {
    const project = importBook(join(folders.home.path, 'chapters'), 'kitahara-hakushu_omoide.txt', env);
    const chapter = {nodeId: randomUUID(), id: randomUUID()};
    const texts = [randomUUID(), randomUUID()].map((nodeId) => ({nodeId, id: randomUUID()}));
    const pic = {nodeId: randomUUID(), id: randomUUID()};
    addNodes(project, [
      {nodeId: chapter.nodeId, record: {id: chapter.id, asset_type: 'toc', kind: 'composite', source: 'managed', path: `nodes/${chapter.id}.json`, title: '第一章', meta: {subtype: 'chapter'}}},
      ...texts.map((t, i) => ({nodeId: t.nodeId, parent: chapter.nodeId, record: {id: t.id, asset_type: 'text', kind: 'composite', source: 'managed', path: `nodes/${t.id}.json`, title: `場面${i + 1}`, note: ''}})),
      {nodeId: pic.nodeId, parent: chapter.nodeId, record: {id: pic.id, asset_type: 'image', source: 'relative', path: 'resources/none.png', title: '挿絵'}},
    ]);
    const [first] = textNodes(project);
    await session.openProject(project, first.nodeId);
    await page().evaluate((id) => window.__vpOpenNode(id), chapter.nodeId);
    await page().getByTestId('chapter-pane').waitFor();
    assert.equal(await page().getByTestId('note-card').count(), 2);
    const note = page().getByRole('textbox', {name: 'Note for 場面2'});
    await note.fill('雨の夜に');
    await page().getByTestId('chapter-kind').click();
    await eventually(async () => records(project)[texts[1].id].note === '雨の夜に', 'the note was stored on blur');
    await page().getByTestId('chapter-convert').click();
    await eventually(async () => (await page().getByTestId('chapter-kind').textContent()) === '節', 'it became a section');
    await eventually(async () => records(project)[chapter.id].meta?.subtype === 'section', 'the section was stored');
    await shot('assets-chapter-pane');
    await leave();
  });

  test('a picture moves out through the save chooser; a missing one shows the placeholder until reconnected', async () => {
    const project = importBook(join(folders.home.path, 'moves'), 'kitahara-hakushu_omoide.txt', env);
    writeFileSync(join(project, 'resources', 'moon.png'), tinyPng);
    const moon = {nodeId: randomUUID(), id: randomUUID()};
    const gone = {nodeId: randomUUID(), id: randomUUID()};
    addNodes(project, [
      {nodeId: moon.nodeId, record: {id: moon.id, asset_type: 'image', source: 'relative', path: 'resources/moon.png', title: '月'}},
      {nodeId: gone.nodeId, record: {id: gone.id, asset_type: 'image', source: 'relative', path: 'resources/gone.png', title: '消えた絵'}},
    ]);
    const [first] = textNodes(project);
    await session.openProject(project, first.nodeId);
    await openTab('assets');
    await page().getByTestId(`asset-row-${moon.id}`).getByTestId('asset-externalize').click();
    await page().getByTestId('externalize-dialog').waitFor();
    await page().getByRole('dialog').getByRole('button', {name: '決定'}).click();
    await page().getByTestId('chooser').waitFor();
    await page().getByTestId('chooser-entry-pics').dblclick();
    await eventually(async () => (await page().getByTestId('chooser-path').textContent()).endsWith('/pics'), 'the chooser shows pics');
    await page().getByTestId('chooser-name').fill('moon.png');
    await shot('assets-externalize-chooser');
    await page().getByRole('dialog').getByRole('button', {name: '選択'}).click();
    const outside = join(folders.home.path, 'pics', 'moon.png');
    await eventually(async () => records(project)[moon.id].source === 'absolute', 'the picture was moved out');
    assert.equal(records(project)[moon.id].path, outside);
    assert.deepEqual(readFileSync(outside), tinyPng);
    // The old file goes once the record is written.
    await eventually(() => !existsSync(join(project, 'resources', 'moon.png')), 'the original left resources');
    await eventually(async () => page().getByTestId(`asset-row-${moon.id}`).locator('img')
                         .evaluate((img) => img.complete && img.naturalWidth === 2), 'the moved picture is shown from its new place');

    await openTab('binder');
    await page().evaluate((id) => window.__vpOpenNode(id), gone.nodeId);
    await page().getByTestId('image-pane').waitFor();
    await page().getByTestId('image-failed').waitFor();
    await shot('assets-missing-placeholder');
    await openTab('assets');
    await page().getByTestId(`asset-row-${gone.id}`).getByTestId('asset-reconnect').click();
    await page().getByTestId('reconnect-dialog').waitFor();
    await page().getByTestId('reconnect-local').click();
    await choose('pics', 'cover.final.png');
    // It pointed into resources: the dialog asks whether the old file goes.
    await page().getByTestId('leave-resources-dialog').waitFor();
    await page().getByRole('dialog').getByRole('button', {name: '決定'}).click();
    const chosen = join(folders.home.path, 'pics', 'cover.final.png');
    await eventually(async () => records(project)[gone.id].path === chosen, 'the missing picture was reconnected');
    await openTab('binder');
    await page().evaluate((id) => window.__vpOpenNode(id), first.nodeId);
    await session.editorShows();
    await page().evaluate((id) => window.__vpOpenNode(id), gone.nodeId);
    await eventually(async () => page().getByTestId('image-picture')
                         .evaluate((img) => img.complete && img.naturalWidth === 2).catch(() => false),
                     'the reconnected picture is shown');
    assert.equal(await page().getByTestId('image-failed').count(), 0);
    await shot('assets-reconnected');
    await leave();
  });

  test('a binder search opens the chapter at the matching paragraph', async () => {
    const project = importBook(join(folders.home.path, 'search'), 'kitahara-hakushu_omoide.txt', env);
    const {nodes, chapter, target} = searchTarget(project);
    await session.openProject(project, nodes[0].nodeId);
    await page().getByTestId('binder-search').fill(target.term);
    const fragment = page().locator(`[data-testid="binder-row"][data-node-id="${chapter.nodeId}-fragment-0"]`);
    await fragment.waitFor();
    assert.equal(await page().locator('[data-testid="binder-row"][data-node-id*="-fragment-"]').count(), 1);
    // However narrow the sidebar, the matched words are in sight.
    const label = await fragment.getByTestId('row-label').boundingBox();
    const match = await fragment.getByTestId('fragment-match').boundingBox();
    assert.equal(await fragment.getByTestId('fragment-match').textContent(), target.term);
    assert.ok(match.width > 0 && match.x >= label.x && match.x + match.width <= label.x + label.width + 1,
              `the match ${JSON.stringify(match)} lies inside the row ${JSON.stringify(label)}`);
    await shot('assets-binder-search');
    await fragment.getByTestId('row-label').click();
    await page().locator(`[data-testid="editor-pane"][data-node-id="${chapter.nodeId}"] [data-testid="manuscript-editor"]`).waitFor();
    const caret = () => page().evaluate(caretPlace);
    const at = await eventually(async () => {
      const now = await caret();
      return now?.id === target.id && now.visible ? now : null;
    }, 'the caret is in the matching paragraph, on screen');
    assert.equal(at.marked, target.term);
    await shot('assets-search-jump');
    await page().getByTestId('binder-search').fill('');
    await leave();
  });

  test("assets, their titles and a chapter's note cards are there after the program restarts", async () => {
    const project = importBook(join(folders.home.path, 'restart'), 'kitahara-hakushu_omoide.txt', env);
    writeFileSync(join(project, 'resources', 'moon.png'), tinyPng);
    const moon = {nodeId: randomUUID(), id: randomUUID()};
    const chapter = {nodeId: randomUUID(), id: randomUUID()};
    const scene = {nodeId: randomUUID(), id: randomUUID()};
    addNodes(project, [
      {nodeId: moon.nodeId, record: {id: moon.id, asset_type: 'image', source: 'relative', path: 'resources/moon.png', title: '月'}},
      {nodeId: chapter.nodeId, record: {id: chapter.id, asset_type: 'toc', kind: 'composite', source: 'managed', path: `nodes/${chapter.id}.json`, title: '第二章', meta: {subtype: 'chapter'}}},
      {nodeId: scene.nodeId, parent: chapter.nodeId, record: {id: scene.id, asset_type: 'text', kind: 'composite', source: 'managed', path: `nodes/${scene.id}.json`, title: '夜の場面', note: ''}},
    ]);
    const [first] = textNodes(project);
    await session.openProject(project, first.nodeId);
    await openTab('assets');
    const row = () => page().getByTestId(`asset-row-${moon.id}`);
    await row().getByTestId('asset-title').click();
    await row().getByTestId('asset-title-field').fill('満月');
    await row().getByTestId('asset-title-field').press('Enter');
    await eventually(async () => records(project)[moon.id].title === '満月', 'the new title was stored');
    await openTab('binder');
    await page().evaluate((id) => window.__vpOpenNode(id), chapter.nodeId);
    await page().getByRole('textbox', {name: 'Note for 夜の場面'}).fill('月が出る');
    await page().getByTestId('chapter-kind').click();
    await eventually(async () => records(project)[scene.id].note === '月が出る', 'the note was stored on blur');
    // The chapter open at the exit is the one the next start opens: go back to
    // the text the restarted session is opened on.
    await page().evaluate((id) => window.__vpOpenNode(id), first.nodeId);
    await page().locator(`[data-testid="editor-pane"][data-node-id="${first.nodeId}"] [data-testid="manuscript-editor"]`).waitFor();

    await session.stop();
    session = await Session.start(env, folders.profile.path, {welcomed: true, ignoreHTTPSErrors: true});
    await session.openProject(project, first.nodeId);
    await openTab('assets');
    assert.equal(await row().getByTestId('asset-title').textContent(), '満月');
    await eventually(async () => row().locator('img').evaluate((img) => img.complete && img.naturalWidth === 2),
                     'the picture is shown after the restart');
    await openTab('binder');
    await page().evaluate((id) => window.__vpOpenNode(id), chapter.nodeId);
    await page().getByTestId('chapter-pane').waitFor();
    assert.equal(await page().getByRole('textbox', {name: 'Note for 夜の場面'}).inputValue(), '月が出る');
    await shot('assets-after-restart');
    await leave();
  });

  test('to-dos added with Ctrl+Enter are read back from disk; an unreadable list is left alone', async () => {
    const project = importBook(join(folders.home.path, 'todos'), 'kitahara-hakushu_omoide.txt', env);
    const [first] = textNodes(project);
    first.assetId = mainBind(project).bind.nodes[first.nodeId].asset_id;
    await session.openProject(project, first.nodeId);
    await openTab('todo');
    const entry = page().getByTestId('project-todos-entry');
    await entry.fill('  推敲する  ');
    await entry.press('Enter');
    assert.equal(await page().getByTestId('project-todos').getByTestId('todo-row').count(), 0, 'Enter alone added');
    await entry.press('Control+Enter');
    await eventually(async () => existsSync(join(project, 'config', 'todos.json')) &&
                                   readJson(join(project, 'config', 'todos.json')).items?.[0]?.text === '推敲する',
                     'the to-do was stored');
    await page().getByTestId('todo-attach').click();
    await page().getByTestId('node-todos-entry').fill('ルビを確かめる');
    await page().getByTestId('node-todos-entry').press('Control+Enter');
    await shot('assets-todo-drawer');
    await eventually(async () => readJson(join(project, 'AssetMetadata', `${first.assetId}.json`)).todos?.[0]?.text === 'ルビを確かめる',
                     "the node's to-do was stored in its record");
    await leave();
    await session.openProject(project, first.nodeId);
    // The drawer stays open across the reopening.
    if ((await page().getByTestId('todo-drawer').count()) === 0) await openTab('todo');
    await page().getByTestId('project-todos').getByRole('textbox', {name: '推敲する'}).waitFor();
    await page().getByTestId('node-todos').getByRole('textbox', {name: 'ルビを確かめる'}).waitFor();
    await openTab('todo');

    const schedule = join(project, 'config', 'schedule.json');
    writeFileSync(schedule, '{"items": 5}');
    await openTab('schedule');
    await page().getByTestId('drawer-read-error').waitFor();
    assert.equal(await page().getByTestId('schedule-entry').count(), 0, 'an unreadable schedule can still be changed');
    await shot('assets-schedule-unreadable');
    assert.equal(readFileSync(schedule, 'utf8'), '{"items": 5}');
    await openTab('schedule');
    await leave();
  });

  test('books are imported through the page; Cancel imports nothing', async () => {
    const project = importBook(join(folders.home.path, 'imports'), 'kitahara-hakushu_omoide.txt', env);
    mkdirSync(join(folders.home.path, 'books'), {recursive: true});
    copyFileSync(join(books, 'izumi-kyoka_nihonbashi.txt'), join(folders.home.path, 'books', 'nihonbashi.txt'));
    writeFileSync(join(folders.home.path, 'books', 'plain.txt'), '一行目の文章。\n二行目の文章。\n');
    const [first] = textNodes(project);
    await session.openProject(project, first.nodeId);
    const binds = () => readdirSync(join(project, 'binds')).length;
    const before = binds();
    await openTab('assets');
    await page().getByTestId('text-import').click();
    await choose('books', 'nihonbashi.txt');
    await page().getByTestId('aozora-import-dialog').waitFor();
    assert.equal(await page().getByTestId('aozora-import-file').textContent(), 'nihonbashi.txt');
    await shot('assets-aozora-dialog');
    await page().getByRole('dialog').getByRole('button', {name: 'キャンセル'}).click();
    await page().getByTestId('aozora-import-dialog').waitFor({state: 'detached'});
    assert.equal(binds(), before, 'Cancel imported the book');

    await page().getByTestId('text-import').click();
    await choose('books', 'nihonbashi.txt');
    await page().getByRole('dialog').getByRole('button', {name: 'インポート'}).click();
    await page().getByTestId('aozora-import-dialog').waitFor({state: 'detached'});
    await openTab('binder');
    await session.editorShows();
    await eventually(async () => binds() === before + 1, 'the book became a bind');
    await eventually(async () => /\S/.test(await page().locator('[data-testid="manuscript-editor"]').textContent()),
                     'its first chapter shows');
    await shot('assets-imported-aozora');

    await openTab('assets');
    await page().getByTestId('text-import').click();
    await choose('books', 'plain.txt');
    await eventually(async () => binds() === before + 2, 'the plain text was imported at once');
    await openTab('binder');
    await eventually(async () => (await page().locator('[data-testid="manuscript-editor"]').textContent()).includes('一行目の文章'),
                     'the plain text shows');
    await leave();
  });
});

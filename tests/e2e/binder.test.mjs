// The binder in Chromium against the loopback backend, driven as a writer
// drives it: adding, renaming with a Japanese input method, dragging with the
// pointer, a picture from the picture button, a chapter turned into a section
// and back, the trash and back, a second bind and deleting the only one. After
// a restart the tree on screen is the tree in the bind files, and the
// project's integrity scan finds no orphan and no ghost.

import assert from 'node:assert/strict';
import {mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {bindFiles, bindOnDisk, drag, dropLineSeen, outline, rowsOnScreen} from './binder_support.mjs';
import {cli, importBook, readJson, Session, textNodes} from './editor_support.mjs';
import {eventually, tempFolder} from './support.mjs';

const shots = process.env.VP_E2E_SHOTS ?? null;

describe('the binder', () => {
  let folders;
  let env;
  let project;
  let session;
  let page;

  const shot = async (name) => shots && (await page.screenshot({path: join(shots, `binder-${name}.png`)}));
  const row = (id) => page.locator(`[data-testid="binder"] [data-testid="binder-row"][data-node-id="${id}"]`);
  // The bind the sidebar shows names its tree.
  const activeBindId = async () =>
    (await page.locator('[data-testid="binder"] [data-testid^="dnd-tree-"]').getAttribute('data-testid')).slice('dnd-tree-'.length);
  const diskMatchesScreen = async (bindId) =>
    eventually(async () => {
      const disk = outline(bindOnDisk(project, bindId));
      const screen = await rowsOnScreen(page);
      return JSON.stringify(disk) === JSON.stringify(screen) ? screen : null;
    }, 'the tree on screen equals the bind file');
  // Typed the moment the dialog is asked for, as a writer types: every
  // character lands in an empty field.
  const addNode = async (button, name) => {
    const before = await rowsOnScreen(page);
    await page.getByTestId('binder').getByTestId(button).click();
    await page.keyboard.type(name);
    await page.locator('[role="dialog"] .ui-button-primary').click();
    const id = await eventually(async () => {
      const now = await rowsOnScreen(page);
      return now.length === before.length + 1 ? now[now.length - 1].split(':')[1] : null;
    }, `"${name}" is added`);
    assert.equal(await row(id).getByTestId('row-label').textContent(), name);
    return id;
  };
  const answer = async (yes) => {
    await page.getByTestId(yes ? 'page-dialog-ok' : 'page-dialog-cancel').click();
  };

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-binder-data-'),
      run: tempFolder('vp-e2e-binder-run-'),
      projects: tempFolder('vp-e2e-binder-projects-'),
      profile: tempFolder('vp-e2e-binder-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    project = importBook(folders.projects.path, 'izumi-kyoka_nihonbashi.txt', env);
    session = await Session.start(env, folders.profile.path);
    page = session.page;
    await session.openProject(project, textNodes(project)[0].nodeId);
    await page.getByTestId('binder').waitFor();
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('shows the imported book as its bind file holds it', async () => {
    const bindId = await activeBindId();
    const screen = await diskMatchesScreen(bindId);
    assert.ok(screen.length > 3, `rows: ${screen.length}`);
    await shot('imported');
  });

  test('a click opens a node, and a 3 px drag is still a click', async () => {
    const rows = await rowsOnScreen(page);
    const target = rows[2].split(':')[1];
    const label = row(target).getByTestId('row-label');
    const box = await label.boundingBox();
    await page.mouse.move(box.x + 10, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 13, box.y + box.height / 2, {steps: 3});
    await page.mouse.up();
    await eventually(async () => (await row(target).getAttribute('data-active')) === 'true', 'the clicked row is active');
    assert.deepEqual(await rowsOnScreen(page), rows, 'a click moves nothing');
    await session.editorShows();
  });

  test('adds a chapter and a section, renames one with a Japanese input method', async () => {
    const bindId = await activeBindId();
    const chapter = await addNode('add-chapter', 'New chapter');
    const section = await addNode('add-page', '朝の場面');
    await diskMatchesScreen(bindId);
    await row(chapter).getByTestId('row-label').dblclick();
    const field = row(chapter).getByTestId('rename-field');
    await field.waitFor();
    await eventually(() => field.evaluate((f) => document.activeElement === f), 'the field has the focus');
    await field.fill('');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', {text: 'しょう', selectionStart: 3, selectionEnd: 3});
    await page.keyboard.press('Enter');
    await page.waitForTimeout(150);
    assert.equal(await field.count(), 1, 'Enter during composition keeps the field open');
    await cdp.send('Input.insertText', {text: '第一章'});
    await page.keyboard.press('Enter');
    await eventually(async () => (await row(chapter).getByTestId('row-label').textContent()) === '第一章', 'the new title shows');
    const assetId = bindOnDisk(project, bindId).nodes[chapter].asset_id;
    await eventually(() => readJson(join(project, 'AssetMetadata', `${assetId}.json`)).title === '第一章', 'the title is stored');
    assert.ok(section);
    await shot('added');
  });

  test('drags a section under a chapter with the pointer', async () => {
    const bindId = await activeBindId();
    const rows = await rowsOnScreen(page);
    const [host, moved] = rows.slice(-2).map((r) => r.split(':')[1]);
    // Over the lower half of the host, one step to the right.
    let look = null;
    const during = async () => {
      look = await page.evaluate(dropLineSeen);
      await shot('drop-line');
    };
    await drag(page, row(moved), row(host), {dx: 26, dy: 8, during});
    assert.deepEqual(look, {line: true, label: true, crossing: true, seen: true, depth: 1}, 'the drop line shows over the dragged label, one level in');
    await eventually(() => {
      const edge = bindOnDisk(project, bindId).edges.find((e) => e.child === moved);
      return edge.parent === host;
    }, 'the moved chapter hangs under the other in the bind file');
    await diskMatchesScreen(bindId);
    await shot('dragged');
  });

  test('moves a row with the keyboard, showing where it will land', async () => {
    const bindId = await activeBindId();
    const rows = await rowsOnScreen(page);
    const first = rows[0].split(':')[1];
    const moved = rows[1].split(':')[1];
    await row(moved).focus();
    await page.keyboard.press('Space');
    // The rows are measured in the frames after the drag starts; an arrow
    // pressed before that has no row to move to.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.keyboard.press('ArrowUp');
    await row(first).locator('[data-testid="drop-indicator"][style*="top"]').waitFor();
    await shot('keyboard-drag');
    await page.keyboard.press('Space');
    await eventually(() => outline(bindOnDisk(project, bindId))[0] === `0:${moved}`, 'the row is first in the bind file');
    await diskMatchesScreen(bindId);
  });

  test('adds a picture from the picture button and turns a chapter into a section', async () => {
    const bindId = await activeBindId();
    const before = await rowsOnScreen(page);
    await page.getByTestId('binder').getByTestId('add-image').click();
    await page.getByTestId('picker-title').fill('表紙');
    await page.getByTestId('picker-address').fill('https://virako.example/pics/cover.png');
    await page.getByTestId('picker-add-url').click();
    await page.getByTestId('asset-picker').waitFor({state: 'detached'});
    const added = await eventually(async () => {
      const now = await rowsOnScreen(page);
      return now.length === before.length + 1 ? now[now.length - 1].split(':')[1] : null;
    }, 'the image node is the last row');
    assert.equal(await row(added).getByTestId('row-label').textContent(), '表紙');
    const node = await eventually(() => bindOnDisk(project, bindId).nodes[added], 'the image node is in the bind file');
    const picture = readJson(join(project, 'AssetMetadata', `${node.asset_id}.json`));
    assert.deepEqual([picture.asset_type, picture.source, picture.title], ['image', 'web', '表紙']);
    await diskMatchesScreen(bindId);

    const chapter = row(await page.locator('[data-testid="binder"] [data-testid="binder-row"]').filter({hasText: '第一章'}).getAttribute('data-node-id'));
    await chapter.getByTestId('row-label').click();
    const chapterAsset = bindOnDisk(project, bindId).nodes[await chapter.getAttribute('data-node-id')].asset_id;
    const subtype = () => readJson(join(project, 'AssetMetadata', `${chapterAsset}.json`)).meta?.subtype;
    assert.equal(subtype(), 'chapter');
    for (const [kind, stored] of [[/節|Section/, 'section'], [/章|Chapter/, 'chapter']]) {
      await page.getByTestId('chapter-convert').click();
      await eventually(async () => kind.test(await page.getByTestId('chapter-kind').textContent()), `the pane shows ${stored}`);
      await eventually(() => subtype() === stored, `${stored} is stored`);
    }
    await shot('picture-and-subtype');
  });

  test("an image node's picture opens in a tab; deleting the picture warns, and the row then says it is gone", async () => {
    const image = row(await page.locator('[data-testid="binder"] [data-testid="binder-row"]').filter({hasText: '表紙'}).getAttribute('data-node-id'));
    await image.getByTestId('row-label').click();
    await page.getByTestId('image-pane').waitFor();
    assert.equal(await page.getByTestId('image-open-folder').count(), 0, 'a folder is offered to the browser');
    const address = 'https://virako.example/pics/cover.png';
    // The tab's own navigation; the pane's picture asks for the same address.
    await Promise.all([
      page.context().waitForEvent('request', {predicate: (r) => r.url() === address && r.isNavigationRequest()}),
      page.getByTestId('image-open-file').click(),
    ]);
    for (const tab of page.context().pages()) if (tab !== page) await tab.close();
    // A page left behind another tab is throttled to a frame a second, and
    // every later step here would wait for it.
    await page.bringToFront();

    await page.getByTestId('activity-assets').click();
    const asset = Object.values((await session.call('cmd_load_assets')).assets).find((r) => r.title === '表紙');
    const assetRow = page.getByTestId(`asset-row-${asset.id}`);
    await assetRow.getByTestId('asset-delete').click();
    await page.getByText(/1 個のノードで使われています/).waitFor();
    await shot('delete-used-picture');
    await answer(false);
    assert.equal(await assetRow.count(), 1, 'Cancel deleted the picture');
    await assetRow.getByTestId('asset-delete').click();
    await answer(true);
    await assetRow.waitFor({state: 'detached'});
    await page.getByTestId('activity-binder').click();
    await eventually(async () => (await image.getByTestId('row-label').textContent()) === '素材が見つかりません', 'the row says its picture is gone');
    await shot('missing-picture');
  });

  test('sends a node to the trash and brings it back from the workspace', async () => {
    const bindId = await activeBindId();
    const rows = await rowsOnScreen(page);
    const victim = rows[rows.length - 1].split(':')[1];
    await row(victim).hover();
    await row(victim).getByTestId('row-options').click();
    await row(victim).getByTestId('row-delete-group').click();
    await eventually(() => bindOnDisk(project, 'trush')?.nodes?.[victim], 'the node is in the trash file');
    assert.equal(bindOnDisk(project, bindId).nodes[victim], undefined);
    await diskMatchesScreen(bindId);

    await page.getByTestId('activity-multi-bind').click();
    const trashRow = page.locator(`[data-testid="bind-column"][data-bind-id="trush"] [data-node-id="${victim}"]`);
    await trashRow.waitFor();
    await shot('workspace');
    // The column's header is the column itself, not one of its rows.
    const column = page.locator(`[data-testid="bind-column"][data-bind-id="${bindId}"] [data-testid="bind-column-name"]`);
    const box = await column.boundingBox();
    const from = await trashRow.boundingBox();
    await page.mouse.move(from.x + 60, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 70, from.y + from.height / 2 + 8, {steps: 3});
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, {steps: 15});
    await page.waitForTimeout(50);
    await page.mouse.up();
    await eventually(() => bindOnDisk(project, bindId).nodes[victim] && !bindOnDisk(project, 'trush').nodes[victim], 'the node is back');
    const back = outline(bindOnDisk(project, bindId));
    assert.equal(back[back.length - 1], `0:${victim}`, 'it lands at the end of the top level');
  });

  test('empties the trash: a text only no bind names is deleted', async () => {
    // Trash a freshly added page, then empty.
    await page.getByTestId('activity-binder').click();
    const bindId = await activeBindId();
    const page1 = await addNode('add-page', 'Doomed');
    const assetId = bindOnDisk(project, bindId).nodes[page1].asset_id;
    await row(page1).hover();
    await row(page1).getByTestId('row-options').click();
    await row(page1).getByTestId('row-delete-self').click();
    await eventually(() => bindOnDisk(project, 'trush').nodes[page1], 'trashed');
    await page.getByTestId('activity-multi-bind').click();
    await page.getByTestId('empty-trash').click();
    await answer(false);
    assert.ok(bindOnDisk(project, 'trush').nodes[page1], 'Cancel keeps the trash');
    await page.getByTestId('empty-trash').click();
    await answer(true);
    await eventually(() => Object.keys(bindOnDisk(project, 'trush').nodes).length === 0, 'the trash file is empty');
    await eventually(async () => !(await session.call('cmd_load_assets')).assets[assetId], 'the page\'s asset is gone');
    await page.getByText(/ゴミ箱は空です|The trash is empty/).waitFor();
  });

  test('a second bind takes a chapter; deleting every bind leaves a new Main Bind', async () => {
    const first = bindFiles(project).find((b) => b.name === '日本橋').id;
    await page.getByTestId('new-bind').click();
    await page.locator('[role="dialog"] input').fill('Second');
    await page.locator('[role="dialog"] .ui-button-primary').click();
    const second = await eventually(() => bindFiles(project).find((b) => b.name === 'Second')?.id, 'the second bind is saved');
    const source = page.locator(`[data-testid="bind-column"][data-bind-id="${first}"] [data-testid="binder-row"]`).first();
    const moved = await source.getAttribute('data-node-id');
    const target = page.locator(`[data-testid="bind-column"][data-bind-id="${second}"]`);
    await drag(page, source.getByTestId('row-label'), target, {dy: -40});
    await eventually(() => bindOnDisk(project, second).nodes[moved] && !bindOnDisk(project, first).nodes[moved], 'moved into the second bind');
    await shot('two-binds');

    const before = bindFiles(project).filter((b) => b.id !== 'trush').map((b) => b.id);
    for (const id of before) {
      await page.locator(`[data-testid="bind-column"][data-bind-id="${id}"] [data-testid="bind-column-name"]`).click();
      await page.locator(`[data-testid="bind-column"][data-bind-id="${id}"] [data-testid="delete-bind"]`).click();
      await answer(true);
      await eventually(async () => (await page.locator(`[data-testid="bind-column"][data-bind-id="${id}"]`).count()) === 0, 'the column is gone');
    }
    const left = await eventually(() => {
      const binds = bindFiles(project).filter((b) => b.id !== 'trush');
      return binds.length === 1 && binds[0].name === 'Main Bind' && !before.includes(binds[0].id) ? binds : null;
    }, 'one new Main Bind');
    assert.equal(Object.keys(left[0].nodes).length, 0);
    assert.ok(Object.keys(bindOnDisk(project, 'trush').nodes).length > 0, 'the deleted binds\' nodes are in the trash');
    await shot('main-bind');
  });

  test('after a restart the screen shows the bind files and the scan is clean', async () => {
    // Bring one chapter back so the tree has something to show.
    const trashRow = page.locator('[data-testid="bind-column"][data-bind-id="trush"] [data-testid="binder-row"][data-depth="0"]').first();
    const main = bindFiles(project).find((b) => b.name === 'Main Bind').id;
    await drag(page, trashRow.getByTestId('row-label'), page.locator(`[data-testid="bind-column"][data-bind-id="${main}"]`), {dy: -40});
    await eventually(() => Object.keys(bindOnDisk(project, main).nodes).length > 0, 'a chapter is back');
    await session.stop();
    session = await Session.start(env, folders.profile.path, {welcomed: true});
    page = session.page;
    const first = outline(bindOnDisk(project, main))[0].split(':')[1];
    await session.call('cmd_open_project', {path: project});
    await session.call('cmd_lock_project', {path: project});
    await session.call('add_to_recent', {name: 'e2e', path: project});
    await session.call('update_recent_node', {path: project, nodeId: first});
    await session.call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_START'});
    await session.call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_SUCCESS'});
    await page.getByTestId('binder').waitFor();
    await diskMatchesScreen(main);
    const report = await session.call('cmd_scan_project_consistency');
    assert.deepEqual(report.orphans, []);
    assert.deepEqual(report.ghosts, []);
    await shot('restarted');
  });

  test('the landing screen offers no bind, even after a reload; a book imported from the command line opens on its bind', async () => {
    await session.closeProject();
    const bare = async () => {
      for (const id of ['add-page', 'add-chapter', 'add-image', 'bind-undo', 'binder-search']) {
        assert.equal(await page.getByTestId('binder').getByTestId(id).count(), 0, `the landing screen shows ${id}`);
      }
    };
    await bare();
    await page.reload();
    await page.getByTestId('landing-screen').waitFor();
    await bare();
    await shot('landing-reloaded');

    // No last node: nothing but the binds themselves says where to open.
    const book = importBook(folders.projects.path, 'kitahara-hakushu_omoide.txt', env);
    await session.call('cmd_open_project', {path: book});
    await session.call('cmd_lock_project', {path: book});
    await session.call('add_to_recent', {name: 'e2e', path: book});
    await session.call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_START'});
    await session.call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_SUCCESS'});
    await page.locator('[data-testid="binder"] [data-testid="binder-row"]').first().waitFor();
    const bindId = await activeBindId();
    assert.notEqual(bindOnDisk(book, bindId).name, 'Main Bind');
    assert.ok(bindFiles(book).some((b) => b.name === 'Main Bind' && Object.keys(b.nodes).length === 0), 'the new project has its empty main bind');
    await shot('cli-book');
  });

  test('a damaged bind and asset record are named, set aside and rebuilt, and the book is back', async () => {
    const folder = join(folders.projects.path, 'damaged');
    mkdirSync(folder);
    const book = importBook(folder, 'izumi-kyoka_nihonbashi.txt', env);
    const bookBind = bindFiles(book).reduce((a, b) => (Object.keys(b.nodes).length > Object.keys(a.nodes).length ? b : a));
    const chapters = Object.values(bookBind.nodes).map((n) => n.asset_id).filter(Boolean);
    const bindFile = join(book, 'binds', `${bookBind.id}.json`);
    const bindBytes = readFileSync(bindFile, 'utf8').slice(0, 300);
    writeFileSync(bindFile, bindBytes);
    const recordFile = (id) => join(book, 'AssetMetadata', `${id}.json`);
    // Cut off a little after the chapter's title.
    const title = readJson(recordFile(chapters[1])).title;
    const record = readFileSync(recordFile(chapters[1]), 'utf8');
    writeFileSync(recordFile(chapters[1]), record.slice(0, record.indexOf(`"${title}"`) + title.length + 6));

    // The check on the way in names both files.
    await session.emit('load-project', book);
    await page.getByTestId('repair-dialog').waitFor();
    const listed = await page.getByTestId('repair-results').textContent();
    assert.ok(listed.includes(`${bookBind.id}.json`) && listed.includes(`${chapters[1]}.json`), listed);
    for (const [width, height] of [[1024, 700], [1400, 900]]) {
      await page.setViewportSize({width, height});
      await shot(`damaged-repair-ja-${width}`);
    }
    await page.setViewportSize({width: 1200, height: 860});
    await page.getByTestId('repair-run').click();
    await page.getByTestId('repair-success').waitFor();
    await shot('damaged-repaired-ja');
    await page.getByTestId('repair-reload').click();
    await page.getByTestId('project-workarea').waitFor();
    assert.equal(readFileSync(join(book, 'binds', readdirSync(join(book, 'binds')).find((n) => n.startsWith(`${bookBind.id}.json.broken-`))), 'utf8'), bindBytes);
    // Every chapter is in the rebuilt bind, the one with the damaged record by its title.
    const rebuilt = bindOnDisk(book, bookBind.id);
    assert.deepEqual(new Set(Object.values(rebuilt.nodes).map((n) => n.asset_id)), new Set(chapters));
    assert.equal(readJson(recordFile(chapters[1])).title, title);
    if ((await activeBindId()) !== bookBind.id) {
      await page.getByTestId('bind-chooser').click();
      await page.locator(`[data-testid="bind-choice"][data-bind-id="${bookBind.id}"]`).click();
    }
    await eventually(async () => (await rowsOnScreen(page)).length === chapters.length, 'the chapters are on screen');

    // Damaged while open: the binder says which file and leads to the repair.
    writeFileSync(recordFile(chapters[2]), '{"id": ');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.getByTestId('binder-damaged').waitFor();
    assert.equal(await page.getByTestId('binder-damaged-files').textContent(), `AssetMetadata/${chapters[2]}.json`);
    for (const [width, height] of [[1024, 700], [1400, 900]]) {
      await page.setViewportSize({width, height});
      await shot(`damaged-notice-ja-${width}`);
    }
    await page.setViewportSize({width: 1200, height: 860});
    await page.keyboard.press('Control+,');
    await page.getByTestId('settings-language-en').click();
    await page.getByTestId('settings-save').click();
    await page.getByTestId('settings-close').click();
    assert.match(await page.getByTestId('binder-damaged').textContent(), /1 file\(s\) of this book cannot be read/);
    await shot('damaged-notice-en');
    await page.getByTestId('binder-damaged-repair').click();
    await page.getByTestId('repair-dialog').waitFor();
    await page.getByTestId('repair-run').click();
    await page.getByTestId('repair-success').waitFor();
    await page.getByTestId('repair-reload').click();
    await page.getByTestId('project-workarea').waitFor();
    await eventually(async () => (await page.getByTestId('binder-damaged').count()) === 0, 'the notice is gone');
  });
});

// The landing screen's sample project, opened as a writer opens it.
describe('the binder on the sample project', () => {
  let folders;
  let session;
  let page;
  let project;

  const row = (id) => page.locator(`[data-testid="binder"] [data-testid="binder-row"][data-node-id="${id}"]`);

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-binder-sample-data-'),
      run: tempFolder('vp-e2e-binder-sample-run-'),
      profile: tempFolder('vp-e2e-binder-sample-chromium-'),
    };
    session = await Session.start({XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path}, folders.profile.path);
    page = session.page;
    const address = await session.call('cmd_get_sample_project_path');
    // The core answers with a file address.
    project = address.startsWith('file:') ? decodeURIComponent(new URL(address).pathname) : address;
    await page.getByTestId('landing-sample').click();
    await page.locator('[data-testid="binder"] [data-testid="binder-row"]').first().waitFor();
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('shows the sample as its bind file holds it; a click opens a row, added and trashed rows reach the files', async () => {
    const bindId = (await page.locator('[data-testid="binder"] [data-testid^="dnd-tree-"]').getAttribute('data-testid')).slice('dnd-tree-'.length);
    const disk = outline(bindOnDisk(project, bindId));
    assert.ok(disk.length >= 10, `rows: ${disk.length}`);
    assert.deepEqual(await rowsOnScreen(page), disk);

    // Its first page is its cover, drawn from the sample's own folder.
    await row(disk[0].split(':')[1]).getByTestId('row-label').click();
    await eventually(() => page.getByTestId('image-picture').evaluate((img) => img.complete && img.naturalWidth === 320),
                     'the sample\'s cover is shown');
    if (shots) await page.screenshot({path: join(shots, 'binder-sample-cover.png')});

    const chapter = disk[2].split(':')[1];
    await row(chapter).getByTestId('row-label').click();
    await page.locator(`[data-testid="editor-pane"][data-node-id="${chapter}"] [data-testid="manuscript-editor"]`).waitFor();
    assert.equal(await row(chapter).getAttribute('data-active'), 'true');

    await page.getByTestId('binder').getByTestId('add-page').click();
    await page.locator('[role="dialog"] input').fill('サンプルの頁');
    await page.locator('[role="dialog"] .ui-button-primary').click();
    const added = await eventually(async () => {
      const now = await rowsOnScreen(page);
      return now.length === disk.length + 1 ? now[now.length - 1].split(':')[1] : null;
    }, 'the page is added');
    await eventually(() => bindOnDisk(project, bindId).nodes[added], 'the page is in the bind file');
    await row(added).hover();
    await row(added).getByTestId('row-options').click();
    await row(added).getByTestId('row-delete-self').click();
    await eventually(() => bindOnDisk(project, 'trush')?.nodes?.[added] && !bindOnDisk(project, bindId).nodes[added], 'the page is in the trash file');
    await eventually(async () => JSON.stringify(await rowsOnScreen(page)) === JSON.stringify(disk), 'the tree is the sample again');
    if (shots) await page.screenshot({path: join(shots, 'binder-sample.png')});
  });
});

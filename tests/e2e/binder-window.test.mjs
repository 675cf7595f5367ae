// The binder in the real window under Xvfb, driven through WebKitWebDriver on
// the sample project: the tree is the bind file, a click opens a row, a
// chapter and a section are added, one goes to the trash, rows are renamed
// by Enter and by leaving the field, and rows are reordered and nested by
// pointer drags; the bind files follow.

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {bindOnDisk, dropLineSeen, outline} from './binder_support.mjs';
import {readJson} from './editor_support.mjs';
import {appProgram, buildDir, eventually, launchWindow, tempFolder, uiRequire} from './support.mjs';

const {By, Key, until} = uiRequire('selenium-webdriver');

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');

describe('the binder in the real window', {skip}, () => {
  let folders;
  let launched;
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

  const label = async (id) => driver.executeScript((e) => e.textContent, await find(`${row(id)} [data-testid="row-label"]`));
  const storedTitle = (id) => readJson(join(project, 'AssetMetadata', `${bindOnDisk(project, bindId).nodes[id].asset_id}.json`)).title;
  const opened = async (id) => {
    await (await find(`${row(id)} [data-testid="row-label"]`)).click();
    await find(`[data-testid="editor-pane"][data-node-id="${id}"] [data-testid="manuscript-editor"]`);
  };
  // The driver hands each event over only once the page has handled the one
  // before, so a click that keeps the page busy (opening a node) can push the
  // second press past the double-click time; GTK counts a press as a second
  // click only when the presses are apart at all. The row is opened first,
  // then double-clicked, until the field shows.
  const renameField = async (id) => {
    await opened(id);
    const field = `${row(id)} [data-testid="rename-field"]`;
    await eventually(async () => {
      const target = await find(`${row(id)} [data-testid="row-label"]`);
      await driver.actions().move({origin: target}).press().pause(10).release().pause(10).press().pause(10).release().perform();
      return (await driver.findElements(By.css(field))).length === 1;
    }, 'the rename field opens');
    const box = await find(field);
    await eventually(() => driver.executeScript((f) => document.activeElement === f, box), 'the field has the focus');
    return box;
  };
  // A press, a move past the 4 px the drag needs, a jump onto the target
  // (the driver moves the pointer in one step), and the release only once the
  // drop indicator shows where the row will land.
  const dragOnto = async (from, to, {x = 0, y = 0, depth, seen = null}) => {
    const source = await find(row(from));
    await driver.actions().move({origin: source}).press().move({origin: source, x: 8, y: 6}).move({origin: await find(row(to)), x, y}).perform();
    await find(`${row(to)} [data-testid="drop-indicator"][data-depth="${depth}"]`);
    if (seen) seen.look = await driver.executeScript(`return (${dropLineSeen.toString()})();`);
    await driver.actions().release().perform();
  };

  before(async () => {
    mkdirSync(shots, {recursive: true});
    folders = {data: tempFolder('vp-e2e-binder-win-data-'), run: tempFolder('vp-e2e-binder-win-run-'), home: tempFolder('vp-e2e-binder-win-home-')};
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    launched = await launchWindow(env);
    driver = launched.driver;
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
    await launched?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('the tree is the bind file, and a click opens a row', async () => {
    assert.deepEqual(await rowIds(), outline(bindOnDisk(project, bindId)));
    const ids = await rowIds();
    // The sample's cover is a picture of its own folder.
    await (await find(`${row(ids[0].split(':')[1])} [data-testid="row-label"]`)).click();
    await eventually(async () => driver.executeScript(() => {
      const img = document.querySelector('[data-testid="image-picture"]');
      return img !== null && img.complete && img.naturalWidth === 320;
    }), 'the cover is shown');
    await shot('binder-window-cover');
    const target = ids[1].split(':')[1];
    await (await find(`${row(target)} [data-testid="row-label"]`)).click();
    await eventually(async () => (await (await find(row(target))).getAttribute('data-active')) === 'true', 'the row is active');
    await shot('binder-window-sample');
  });

  test('adds a chapter and a section', async () => {
    const added = [];
    for (const [button, name] of [['add-chapter', 'Window chapter'], ['add-page', '朝の場面']]) {
      const before = (await rowIds()).length;
      await (await find(`[data-testid="${button}"]`)).click();
      // Typed the moment the dialog is asked for, into whatever has the focus.
      await driver.actions().sendKeys(name).perform();
      await (await find('[role="dialog"] .ui-button-primary')).click();
      const ids = await eventually(async () => ((await rowIds()).length === before + 1 ? rowIds() : null), `${name} added`);
      const id = ids[ids.length - 1].split(':')[1];
      const assetId = await eventually(() => bindOnDisk(project, bindId).nodes[id]?.asset_id, `${name} is in the bind file`);
      assert.equal(readJson(join(project, 'AssetMetadata', `${assetId}.json`)).title, name, 'every key typed at once is in the title');
      added.push(id);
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

  test('renames a row by Enter, not while composing, and another by leaving the field', async () => {
    const [first, second] = (await rowIds()).slice(2, 4).map((r) => r.split(':')[1]);
    const field = await renameField(first);
    await driver.actions().sendKeys('窓の章').perform();
    // The page's own composition state, as an input method would set it.
    await driver.executeScript((f) => f.dispatchEvent(new CompositionEvent('compositionstart', {data: ''})), field);
    await driver.actions().sendKeys(Key.ENTER).perform();
    assert.equal((await driver.findElements(By.css(`${row(first)} [data-testid="rename-field"]`))).length, 1, 'Enter while composing keeps the field');
    await driver.executeScript((f) => f.dispatchEvent(new CompositionEvent('compositionend', {data: ''})), field);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await eventually(async () => (await label(first)) === '窓の章', 'the new title shows');
    await eventually(() => storedTitle(first) === '窓の章', 'the title is stored');

    await renameField(second);
    await driver.actions().sendKeys('  Left behind  ').perform();
    await (await find('[data-testid="binder-search"]')).click();
    await eventually(() => storedTitle(second) === 'Left behind', 'leaving the field stores the trimmed title');
    // The file is written before the page hears back: the label follows.
    await eventually(async () => (await label(second)) === 'Left behind', 'the trimmed title shows');
    await shot('binder-window-renamed');
  });

  test('reorders a row and nests another by pointer drags', async () => {
    const ids = (await rowIds()).map((r) => r.split(':')[1]);
    const [moved, above] = [ids[ids.length - 1], ids[2]];
    // Over the upper half of the third row: it lands just before it.
    await dragOnto(moved, above, {y: -8, depth: 0});
    await eventually(async () => {
      const now = (await rowIds()).map((r) => r.split(':')[1]);
      return now[2] === moved && now[3] === above;
    }, 'the row is third on screen');
    await eventually(async () => JSON.stringify(outline(bindOnDisk(project, bindId))) === JSON.stringify(await rowIds()), 'the bind file follows');

    // Over the lower half of the row above, one indent step to the right: a child.
    const [host, child] = (await rowIds()).slice(4, 6).map((r) => r.split(':')[1]);
    const seen = {};
    await dragOnto(child, host, {x: 26, y: 8, depth: 1, seen});
    assert.deepEqual(seen.look, {line: true, label: true, crossing: true, seen: true, depth: 1}, 'the drop line shows over the dragged label');
    await eventually(() => bindOnDisk(project, bindId).edges.find((e) => e.child === child)?.parent === host, 'the row hangs under the other in the bind file');
    await eventually(async () => JSON.stringify(outline(bindOnDisk(project, bindId))) === JSON.stringify(await rowIds()), 'the screen follows');
    assert.ok((await rowIds()).includes(`1:${child}`));
    await shot('binder-window-dragged');
  });

  test('a book whose bind is damaged shows the repair on the way in and opens whole', async () => {
    const book = join(folders.home.path, 'damaged');
    execFileSync(appProgram, ['fixture', '-o', book]);
    const bindFile = join(book, 'binds', 'fixture-bind-001.json');
    const damaged = readFileSync(bindFile, 'utf8').slice(0, 60);
    writeFileSync(bindFile, damaged);
    await driver.executeScript((p) => window.__VP_SHELL__.emit('load-project', p), book);
    const listed = await find('[data-testid="repair-dialog"] [data-testid="repair-results"]');
    // The dialog's list as its elements hold it (the card is still growing in).
    await eventually(async () => (await driver.executeScript((e) => e.textContent, listed)).includes('fixture-bind-001.json'),
                     'the dialog names the damaged bind');
    await shot('binder-window-damaged-bind');
    await (await find('[data-testid="repair-run"]')).click();
    await find('[data-testid="repair-success"]');
    await (await find('[data-testid="repair-reload"]')).click();
    await find('[data-testid="binder"] [data-testid="dnd-tree-fixture-bind-001"]');
    await eventually(async () => (await rowIds()).length === 1, 'the chapter is in the rebuilt bind');
    const kept = readdirSync(join(book, 'binds')).find((n) => n.startsWith('fixture-bind-001.json.broken-'));
    assert.equal(readFileSync(join(book, 'binds', kept), 'utf8'), damaged);
    await shot('binder-window-damaged-bind-repaired');
  });
});

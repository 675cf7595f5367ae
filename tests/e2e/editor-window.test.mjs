// The manuscript editor in the real window under Xvfb, driven through
// WebKitWebDriver: typed text is on disk when the window is closed 100 ms
// after the last key; a kill -9 while typing leaves a chapter that parses,
// holds what was saved, and a project that opens again; a node of every
// stored kind saved unchanged stays byte for byte as it was; the frame
// around the editor fits a laptop's window in both languages and skins.

import assert from 'node:assert/strict';
import {mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {everyKindChapter, importBook, keysChapters, markedText, nodeFiles, textNodes, WindowSession} from './editor_support.mjs';
import {fitSizes, misfitsInPage} from './fit_support.mjs';
import {eventually, tempFolder, uiRequire} from './support.mjs';

const {Key} = uiRequire('selenium-webdriver');

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? null;

describe('the manuscript editor in the real window', {skip}, () => {
  let folders;
  let env;
  let window;

  before(() => {
    folders = {
      data: tempFolder('vp-e2e-editor-win-data-'),
      run: tempFolder('vp-e2e-editor-win-run-'),
      home: tempFolder('vp-e2e-editor-win-home-'),
      tools: tempFolder('vp-e2e-editor-win-tools-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
  });

  after(async () => {
    await window?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  // The first start shows the start screens; a later one may open the last
  // project again by itself.
  const open = async (project, nodeId) => {
    seenWrites = 0;
    window = await WindowSession.start(env, folders.tools.path);
    const shown = await window.find('[data-testid="language-next"], [data-testid="landing-screen"], [data-testid="editor-pane"]');
    if ((await shown.getAttribute('data-testid')) === 'language-next') await window.passStartScreens();
    await window.openProject(project, nodeId);
  };
  const pane = (name) => window.attribute('[data-testid="editor-pane"]', name);
  let seenWrites = 0;
  const saveByShortcut = async () => {
    const before = Number(await pane('data-save-count'));
    await window.driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
    await eventually(async () => Number(await pane('data-save-count')) > before, 'the save ended');
    // The page saves typing by itself too: whether the file was written since the last shortcut.
    const writes = Number(await pane('data-save-writes'));
    const written = writes > (seenWrites <= writes ? seenWrites : 0);
    seenWrites = writes;
    return written;
  };
  const closeWindow = async () => {
    await Promise.race([window.driver.close().catch(() => undefined), new Promise((r) => setTimeout(r, 3000))]);
    assert.equal(await window.exited(), '0');
    await window.stop();
    window = null;
  };

  test('closing the window 100 ms after the last key keeps what was typed', async () => {
    const project = importBook(folders.home.path, 'nagatsuka-takashi_tsuchi.txt', env);
    const [first] = textNodes(project);
    await open(project, first.nodeId);
    await window.typeAtEnd('閉じる前の一文');
    await eventually(async () => (await window.editorText()).includes('閉じる前の一文'), 'the words are in the editor');
    await new Promise((r) => setTimeout(r, 100));
    await closeWindow();
    assert.ok(readFileSync(first.file, 'utf8').includes('閉じる前の一文'), 'the typed text is not on disk');
  });

  test('kill -9 while typing leaves a chapter that parses and a project that opens again', async () => {
    const project = importBook(folders.home.path, 'kitahara-hakushu_omoide.txt', env);
    const [first] = textNodes(project);
    await open(project, first.nodeId);
    await window.typeAtEnd('保存した一文');
    assert.equal(await saveByShortcut(), true);
    // Killed while the keys of a second sentence still arrive.
    const typing = window.driver.actions().sendKeys('保存しない続きの文を打ち続ける').perform().catch(() => undefined);
    await new Promise((r) => setTimeout(r, 150));
    process.kill(window.pid(), 'SIGKILL');
    await typing;
    await window.exited();
    await window.stop();
    window = null;
    const after = readFileSync(first.file, 'utf8');
    assert.doesNotThrow(() => JSON.parse(after), 'the chapter file does not parse');
    assert.ok(after.includes('保存した一文'), 'the saved text is gone');
    // Opened again, the editor shows the chapter with what was saved.
    await open(project, first.nodeId);
    await eventually(async () => (await window.editorText()).includes('保存した一文'), 'the saved text shows again');
    await closeWindow();
  });

  test('keys go to the chapter opened, Ctrl+Z in the binder undoes the bind, and dots stay on their words', async () => {
    const {project, chapters: [a, b]} = keysChapters(folders.home.path, env);
    const keys = (words) => window.driver.actions().sendKeys(words).perform();
    const typed = (words) => eventually(async () => (await window.editorText()).includes(words), `${words} reached the text`);
    const rowCss = (id) => `[data-testid="binder"] [data-testid="binder-row"][data-node-id="${id}"]`;
    const rows = () => window.driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="binder"] [data-testid="binder-row"]')].map((r) => r.getAttribute('data-node-id')).join());
    // Opened as the project opens, and typed into at once: no click first.
    await open(project, a.nodeId);
    await keys('春はあけぼの。');
    await typed('春はあけぼの。');
    // Opened from the binder with the pointer, and typed into at once.
    await (await window.find(`${rowCss(b.nodeId)} [data-testid="row-label"]`)).click();
    await window.find(`[data-testid="editor-pane"][data-node-id="${b.nodeId}"] [data-testid="manuscript-editor"]`);
    await keys('夏は夜。');
    await typed('夏は夜。');

    // A row dragged, and the drag undone with the binder focused.
    const before = await rows();
    const ids = before.split(',');
    const from = await window.find(rowCss(ids[ids.length - 1]));
    const to = await window.find(rowCss(ids[0]));
    await window.driver.actions().move({origin: from}).press().move({origin: from, x: 6, y: 6, duration: 100})
        .move({origin: to, y: -8, duration: 400}).pause(80).release().perform();
    await eventually(async () => (await rows()) !== before, 'the drag moved the row');
    await window.driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await eventually(async () => (await rows()) === before, 'the drag is undone');
    assert.ok((await window.editorText()).includes('夏は夜。'), 'Ctrl+Z in the binder undid the typing');

    // Dots put on three characters stay on them while typing goes on.
    const paragraph = await window.driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="manuscript-editor"] p.editor-paragraph')].find((p) => p.textContent.includes('夜の話')));
    const at = await window.driver.executeScript((p) => p.textContent.indexOf('夜の話'), paragraph);
    await paragraph.click();
    await keys(Key.HOME + Key.ARROW_RIGHT.repeat(at));
    await window.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ARROW_RIGHT.repeat(3)).keyUp(Key.SHIFT).perform();
    const emphasis = await window.find('[data-testid="editor-toolbar"] [data-testid="tool-emphasis"]');
    await eventually(async () => emphasis.isEnabled(), 'the selection enables the emphasis dots');
    await emphasis.click();
    await window.find('[data-testid="manuscript-editor"] [data-emphasis]');
    await keys(Key.ARROW_RIGHT + 'を聞く' + Key.ENTER + '次の行。');
    await typed('次の行。');
    if (shots) writeFileSync(join(shots, 'editor-window-keys.png'), await window.driver.takeScreenshot(), 'base64');
    const dotted = await window.driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="manuscript-editor"] [data-emphasis]')].map((e) => e.textContent).join());
    assert.equal(dotted, '夜の話');
    await saveByShortcut();
    assert.equal(markedText(b.file, 'emphasis'), '夜の話', 'the node file dots other characters');
    await closeWindow();
  });

  test('kill -9 a second after the last key, with no save asked for, keeps what was typed', async () => {
    const project = importBook(join(folders.home.path, 'killed'), 'kitahara-hakushu_omoide.txt', env);
    const [, second] = textNodes(project);
    for (const sentence of ['一度目の殺される前の一文', '二度目の殺される前の一文']) {
      await open(project, second.nodeId);
      await window.typeAtEnd(sentence);
      await eventually(async () => (await window.editorText()).includes(sentence), 'the words are in the editor');
      await new Promise((r) => setTimeout(r, 1000));
      process.kill(window.pid(), 'SIGKILL');
      await window.exited();
      await window.stop();
      window = null;
      assert.ok(readFileSync(second.file, 'utf8').includes(sentence), `a second after the last key "${sentence}" is not on disk`);
    }
  });

  test('a damaged chapter is told and repaired in the window while the book stays open', async () => {
    const project = importBook(join(folders.home.path, 'damaged'), 'kitahara-hakushu_omoide.txt', env);
    const [sound, cut] = textNodes(project);
    const original = readFileSync(cut.file, 'utf8');
    writeFileSync(cut.file, original.slice(0, original.length >> 1));
    await open(project, sound.nodeId);
    const label = (id) => `[data-testid="binder"] [data-testid="binder-row"][data-node-id="${id}"] [data-testid="row-label"]`;
    await (await window.find(label(cut.nodeId))).click();
    await (await window.find('[data-testid="repair-dialog"] [data-testid="repair-cancel"]')).click();
    await window.find(`[data-testid="editor-pane"][data-node-id="${cut.nodeId}"] [data-testid="damaged-node"]`);
    if (shots) writeFileSync(join(shots, 'editor-window-damaged.png'), await window.driver.takeScreenshot(), 'base64');
    await (await window.find(label(sound.nodeId))).click();
    await window.find(`[data-testid="editor-pane"][data-node-id="${sound.nodeId}"] [data-testid="manuscript-editor"]`);
    await (await window.find(label(cut.nodeId))).click();
    await (await window.find('[data-testid="repair-run"]')).click();
    await window.find('[data-testid="repair-success"]');
    await (await window.find('[data-testid="repair-reload"]')).click();
    await window.find(`[data-testid="editor-pane"][data-node-id="${cut.nodeId}"] [data-testid="manuscript-editor"]`);
    assert.ok(readdirSync(dirname(cut.file)).some((name) => name.startsWith(`${basename(cut.file)}.broken-`)));
    await closeWindow();
  });

  test('a node of every stored kind saved unchanged stays byte-identical', async () => {
    const project = importBook(folders.home.path, 'izumi-kyoka_nihonbashi.txt', env);
    const first = everyKindChapter(project);
    assert.equal(first.kinds.size, 27);
    const files = nodeFiles(project);
    await open(project, first.nodeId);
    if (shots) writeFileSync(join(shots, 'editor-window-every-kind.png'), await window.driver.takeScreenshot(), 'base64');
    await (await window.find('[data-testid="manuscript-editor"]')).click();
    assert.equal(await saveByShortcut(), false, 'the node was written');
    await closeWindow();
    const after = nodeFiles(project);
    for (const name of Object.keys(files)) assert.ok(after[name].equals(files[name]), `${name} changed`);
  });
  test('the frame fits a laptop window in both languages and skins, with no word broken', async () => {
    const works = join(folders.home.path, 'fit');
    mkdirSync(works);
    const project = importBook(works, 'kitahara-hakushu_omoide.txt', env);
    await open(project, textNodes(project)[1].nodeId);
    const {By} = uiRequire('selenium-webdriver');
    const click = async (id) => (await window.find(`[data-testid="${id}"]`)).click();
    const screens = [
      {name: 'binder', open: ['activity-binder'], shows: 'status-bar'},
      {name: 'activity', open: ['activity-analytics'], shows: 'activity-panel'},
      {name: 'export-plans', open: ['activity-convert'], shows: 'activity-convert'},
      {name: 'settings-call', open: ['activity-settings', 'settings-category-call'], shows: 'settings-section-call'},
    ];
    const faults = [];
    for (const size of fitSizes) {
      // The window's outer size; the page gets what the menu bar leaves.
      await window.driver.manage().window().setRect({width: size.width, height: size.height});
      for (const language of ['ja', 'en']) {
        for (const skin of ['default', 'liquid-glass']) {
          for (const id of ['activity-settings', 'settings-category-language', `settings-language-${language}`,
                            'settings-category-theme', `settings-skin-${skin}`, 'settings-save']) {
            await click(id);
          }
          await eventually(async () => (await window.driver.executeScript(() => document.documentElement.lang)) === language,
                           `the page speaks ${language}`);
          for (const screen of screens) {
            for (const id of screen.open) await click(id);
            await window.find(`[data-testid="${screen.shows}"]`);
            await window.driver.sleep(150);
            const found = await window.driver.executeScript(
                `return (${misfitsInPage.toString()})(arguments[0], arguments[1]);`,
                ['[data-testid="main-app"]'], '[data-testid="status-bar"], [data-testid="activity-left"], [data-testid="activity-right"]');
            for (const fault of found) faults.push(`${size.width}×${size.height} ${language} ${skin} ${screen.name}: ${fault}`);
            if (shots && skin === 'default') {
              writeFileSync(join(shots, `fit-window-${size.width}-${language}-${screen.name}.png`), await window.driver.takeScreenshot(), 'base64');
            }
          }
        }
      }
    }
    assert.equal(await window.driver.findElements(By.css('[data-testid="status-bar"]')).then((l) => l.length), 1);
    assert.deepEqual(faults, []);
  });
});

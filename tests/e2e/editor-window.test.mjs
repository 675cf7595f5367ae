// The manuscript editor in the real window under Xvfb, driven through
// WebKitWebDriver: typed text is on disk when the window is closed 100 ms
// after the last key; a kill -9 while typing leaves a chapter that parses,
// holds what was saved, and a project that opens again; a node of every
// stored kind saved unchanged stays byte for byte as it was.

import assert from 'node:assert/strict';
import {readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {everyKindChapter, importBook, nodeFiles, textNodes, WindowSession} from './editor_support.mjs';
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
    window = await WindowSession.start(env, folders.tools.path);
    const shown = await window.find('[data-testid="language-next"], [data-testid="landing-screen"], [data-testid="editor-pane"]');
    if ((await shown.getAttribute('data-testid')) === 'language-next') await window.passStartScreens();
    await window.openProject(project, nodeId);
  };
  const pane = (name) => window.attribute('[data-testid="editor-pane"]', name);
  const saveByShortcut = async () => {
    const before = Number(await pane('data-save-count'));
    await window.driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
    await eventually(async () => Number(await pane('data-save-count')) > before, 'the save ended');
    return (await pane('data-last-save-updated')) === 'true';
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

  test('a damaged chapter is told and repaired in the window while the book stays open', async () => {
    const project = importBook(folders.home.path, 'kitahara-hakushu_omoide.txt', env);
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
});

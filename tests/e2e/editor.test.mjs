// The manuscript editor in Chromium against the loopback backend, driven as
// a writer drives it, over three Aozora Bunko books imported with the
// program's own command line. Typing changes only the paragraph typed into;
// typed text reaches the disk when the program is told to end 100 ms after
// the last key, and when the writer switches chapter at once. (Every chapter
// saved unchanged is editor-books.test.mjs, so that the two run side by side.)

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {drag, rowsOnScreen} from './binder_support.mjs';
import {cli, importBook, keysChapters, markedText, readJson, selectChars, Session, textNodes} from './editor_support.mjs';
import {eventually, tempFolder} from './support.mjs';

const books = ['izumi-kyoka_nihonbashi.txt', 'kitahara-hakushu_omoide.txt', 'nagatsuka-takashi_tsuchi.txt'];
const shots = process.env.VP_E2E_SHOTS ?? null;

// A short chapter in Aozora Bunko notation with the marks of Japanese
// typesetting the editor draws.
const showcase = [
  '見本の章',
  '試験',
  '',
  '［＃３字下げ］一［＃「一」は中見出し］',
  '',
  '　吾輩《わがはい》は猫である。名前はまだ無い。',
  '　どこで生れたかとんと見当がつかぬ。［＃「見当がつかぬ」に傍点］',
  '　何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。［＃「記憶している」に傍線］',
  '　吾輩はここで始めて※［＃「口＋世」、第3水準1-14-87］というものを見た。',
  '',
].join('\r\n');

describe('the manuscript editor', () => {
  let folders;
  let env;
  let projects;
  let session;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-editor-data-'),
      run: tempFolder('vp-e2e-editor-run-'),
      projects: tempFolder('vp-e2e-editor-projects-'),
      profile: tempFolder('vp-e2e-editor-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    projects = books.map((book) => importBook(folders.projects.path, book, env));
    session = await Session.start(env, folders.profile.path);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  // The stored root elements of a node file.
  const elements = (file) => readJson(file).content.data;
  // Chapters that begin with a paragraph of text the writer can type into.
  const typable = (project) =>
    textNodes(project).filter(({file}) => elements(file).some((e) => e.node.type === 'paragraph' && JSON.stringify(e.node).includes('"text"')));
  const lastParagraph = () => session.page.locator('[data-testid="manuscript-editor"] p.editor-paragraph').filter({hasText: /\S/}).first();
  const typeAtEndOfFirstParagraph = async (words) => {
    await lastParagraph().click();
    await session.page.keyboard.press('End');
    await session.typeAndWait(words);
  };

  test('one typed character changes only its paragraph', async () => {
    const project = projects[1];
    const [first] = typable(project);
    const before = elements(first.file);
    await session.openProject(project, first.nodeId);
    await typeAtEndOfFirstParagraph('字');
    assert.equal(await session.saveByShortcut(), true);
    assert.equal(await session.saveByShortcut(), false, 'a second save of the same text wrote again');
    const after = elements(first.file);
    assert.equal(after.length, before.length);
    const changed = after.map((e, i) => JSON.stringify(e) !== JSON.stringify(before[i]) ? i : -1).filter((i) => i >= 0);
    assert.equal(changed.length, 1, `changed elements: ${changed}`);
    const [i] = changed;
    assert.equal(after[i].attributes.id, before[i].attributes.id);
    assert.ok(JSON.stringify(after[i]).includes('字'));
    await session.closeProject();
  });

  test('typing and switching chapter at once keeps what was typed into each', async () => {
    const project = projects[1];
    const [a, b] = typable(project);
    await session.openProject(project, a.nodeId);
    await typeAtEndOfFirstParagraph('甲の追記');
    await session.openNode(b.nodeId);
    await typeAtEndOfFirstParagraph('乙の追記');
    assert.equal(await session.saveByShortcut(), true);
    const textA = readFileSync(a.file, 'utf8');
    const textB = readFileSync(b.file, 'utf8');
    assert.ok(textA.includes('甲の追記') && !textA.includes('乙の追記'), 'chapter A');
    assert.ok(textB.includes('乙の追記') && !textB.includes('甲の追記'), 'chapter B');
    await session.closeProject();
  });

  test('an indented run is typed into in place and stays indented', async () => {
    const project = projects[1];
    const indented = (file) => elements(file).findIndex((e) => e.node.type === 'indentation' && JSON.stringify(e.node).includes('"text"'));
    const chapter = textNodes(project).find(({file}) => indented(file) >= 0);
    assert.ok(chapter, 'the book has an indented run');
    const before = elements(chapter.file);
    const at = indented(chapter.file);
    await session.openProject(project, chapter.nodeId);
    const run = session.page.locator(`[data-testid="manuscript-editor"] .editor-indentation[data-id="${before[at].attributes.id}"]`);
    await run.locator('p.editor-paragraph').filter({hasText: /\S/}).first().click();
    await session.page.keyboard.press('End');
    await session.typeAndWait('字下げの中');
    assert.equal(await session.saveByShortcut(), true);
    await session.closeProject();
    const after = elements(chapter.file);
    assert.equal(after.length, before.length);
    for (const [i, e] of after.entries()) {
      if (i !== at) assert.deepEqual(e, before[i], `element ${i} changed`);
    }
    assert.equal(after[at].node.type, 'indentation');
    assert.deepEqual(after[at].attributes, before[at].attributes);
    assert.equal(after[at].node.data.chars, before[at].node.data.chars);
    assert.ok(JSON.stringify(after[at].node.data.content).includes('字下げの中'));
  });

  test('an imported heading is typed into in place and keeps its notation', async () => {
    const project = projects[0];
    // The chapter's headings with notation kept from the import, at the root
    // or inside an indented run, as [root index, element].
    const headings = (file) =>
      elements(file).flatMap((e, i) =>
        [e, ...(e.node.type === 'indentation' ? e.node.data.content : [])]
          .filter((h) => h.node.type === 'heading' && Object.keys(h.attributes.extra ?? {}).some((k) => k.startsWith('aozora')))
          .map((h) => [i, h]));
    const chapter = textNodes(project).find(({file}) => headings(file).length > 0);
    assert.ok(chapter, 'the book has a heading with its notation');
    const before = elements(chapter.file);
    const [[at, heading]] = headings(chapter.file);
    await session.openProject(project, chapter.nodeId);
    const editor = session.page.locator('[data-testid="manuscript-editor"]');
    const shown = editor.locator(`:is(h1,h2,h3,h4,h5,h6)[id="${heading.attributes.id}"]`);
    await shown.waitFor();
    assert.equal(await editor.locator('.editor-opaque-block', {hasText: 'heading'}).count(), 0, 'a heading shown as a carried block');
    if (shots) await session.page.screenshot({path: join(shots, 'editor-imported-heading.png')});
    await shown.click();
    await session.page.keyboard.press('End');
    await session.typeAndWait('の続き');
    assert.equal(await session.saveByShortcut(), true);
    await session.closeProject();
    const after = elements(chapter.file);
    assert.equal(after.length, before.length);
    for (const [i, e] of after.entries()) {
      if (i !== at) assert.deepEqual(e, before[i], `element ${i} changed`);
    }
    const [[, saved]] = headings(chapter.file);
    assert.deepEqual(saved.attributes, heading.attributes);
    assert.ok(JSON.stringify(saved.node).includes('の続き'));
  });

  test("the command line's fixture project opens its text asset in the editor", async () => {
    const project = join(folders.projects.path, 'fixture');
    cli(['fixture', '-o', project], env);
    await session.openProject(project, 'node1');
    const editor = session.page.locator('[data-testid="manuscript-editor"]');
    await editor.getByText('Fixture test text').waitFor();
    assert.equal(await session.page.getByTestId('error-panel').count(), 0);
    await session.closeProject();
  });

  test('a warichu made in its dialog keeps its brackets through a save', async () => {
    const source = join(folders.projects.path, 'showcase.txt');
    writeFileSync(source, showcase);
    const project = importBook(folders.projects.path, 'showcase.txt', env, source);
    // The chapter, not the title page before it.
    const first = textNodes(project).find(({file}) => readFileSync(file, 'utf8').includes('"ruby"'));
    await session.openProject(project, first.nodeId);
    await typeAtEndOfFirstParagraph('（割注の例文）');
    for (let i = 0; i < 7; i++) await session.page.keyboard.press('Shift+ArrowLeft');
    // The selection reaches the editor's state with the browser's selection
    // events, after the key presses have returned.
    await eventually(async () => (await session.editorState())?.selected === '（割注の例文）', 'the seven characters are selected');
    await session.page.evaluate(() => window.__vpOpenDialog('warichu'));
    const field = session.page.locator('#warichu-text');
    await field.waitFor();
    assert.equal(await field.inputValue(), '（割注の例文）');
    await field.fill('割注の例文');
    await session.page.locator('#warichu-brackets').selectOption('【】');
    await session.page.keyboard.press('Control+Enter');
    const warichu = session.page.locator('[data-testid="manuscript-editor"] .editor-warichu');
    await warichu.waitFor();
    assert.equal(await warichu.getAttribute('data-brackets'), '【】');
    assert.equal(await session.saveByShortcut(), true);
    assert.ok(readFileSync(first.file, 'utf8').includes('editorWarichuBrackets'));
    if (shots) await session.page.screenshot({path: join(shots, 'editor-showcase.png')});
    await session.closeProject();
    // Opened again, the warichu has the brackets it was given.
    await session.openProject(project, first.nodeId);
    assert.equal(await warichu.getAttribute('data-brackets'), '【】');
    await session.closeProject();
  });

  test('keys go to the chapter opened, Ctrl+Z in the binder undoes the bind, and dots stay on their words', async () => {
    const {project, chapters: [a, b]} = keysChapters(folders.projects.path, env);
    const page = session.page;
    const editorOf = (id) => page.locator(`[data-testid="editor-pane"][data-node-id="${id}"] [data-testid="manuscript-editor"]`);
    // Opened as the project opens, and typed into at once: no click first.
    await session.openProject(project, a.nodeId);
    await page.keyboard.type('春はあけぼの。');
    await eventually(async () => (await session.editorState())?.text.includes('春はあけぼの。'), 'the keys reached the text');
    // Opened from the binder with the pointer, and typed into at once.
    await page.locator(`[data-testid="binder"] [data-testid="binder-row"][data-node-id="${b.nodeId}"] [data-testid="row-label"]`).click();
    await editorOf(b.nodeId).waitFor();
    await page.keyboard.type('夏は夜。');
    await eventually(async () => (await session.editorState())?.text.includes('夏は夜。'), 'the keys reached the second chapter');
    if (shots) await page.screenshot({path: join(shots, 'editor-typed-at-once.png')});

    // A row dragged and the drag undone with the binder focused: the
    // chapter's text stays as typed.
    const rows = await rowsOnScreen(page);
    const rowOf = (entry) => page.locator(`[data-testid="binder"] [data-testid="binder-row"][data-node-id="${entry.split(':')[1]}"]`);
    await drag(page, rowOf(rows[rows.length - 1]), rowOf(rows[0]), {dy: -8});
    await eventually(async () => JSON.stringify(await rowsOnScreen(page)) !== JSON.stringify(rows), 'the drag moved the row');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('[data-testid="binder"]') !== null), true, 'the binder has the focus');
    await page.keyboard.press('Control+z');
    await eventually(async () => JSON.stringify(await rowsOnScreen(page)) === JSON.stringify(rows), 'the drag is undone');
    assert.ok((await session.editorState()).text.includes('夏は夜。'), 'Ctrl+Z in the binder undid the typing');

    // Dots put on three characters stay on them while typing goes on past
    // their end and past Enter.
    const paragraph = editorOf(b.nodeId).locator('p.editor-paragraph', {hasText: '夜の話'});
    const at = (await paragraph.textContent()).indexOf('夜の話');
    await selectChars(page, paragraph, at, at + 3);
    await eventually(async () => (await session.editorState())?.selected === '夜の話', 'the three characters are selected');
    await page.getByTestId('editor-toolbar').getByTestId('tool-emphasis').click();
    await editorOf(b.nodeId).locator('[data-emphasis]', {hasText: '夜の話'}).waitFor();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.type('を聞く');
    await page.keyboard.press('Enter');
    await session.typeAndWait('次の行。');
    assert.deepEqual(await editorOf(b.nodeId).locator('[data-emphasis]').allTextContents(), ['夜の話']);
    assert.equal(await session.saveByShortcut(), true);
    assert.equal(markedText(b.file, 'emphasis'), '夜の話', 'the node file dots other characters');

    // The title sits below the toolbar, and the colour panel opened there
    // closes on a click on the activity bar.
    const toolbar = await page.getByTestId('editor-toolbar').boundingBox();
    const title = await page.getByTestId('node-title').boundingBox();
    assert.ok(title.y >= toolbar.y + toolbar.height, 'the title is drawn above the toolbar');
    await page.keyboard.press('Shift+Home');
    const colour = page.getByTestId('editor-toolbar').getByTestId('tool-textColor');
    await eventually(async () => !(await colour.isDisabled()), 'the selection enables the text colour');
    await colour.click();
    await page.getByTestId('colour-panel-textColor').waitFor();
    if (shots) await page.screenshot({path: join(shots, 'editor-colour-panel.png')});
    const bar = await page.getByTestId('activity-left').boundingBox();
    await page.mouse.click(bar.x + bar.width / 2, bar.y + bar.height - 40);
    await page.getByTestId('colour-panel-textColor').waitFor({state: 'detached', timeout: 2000});
    await session.closeProject();
  });

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const saveState = () => session.page.getByTestId('status-save').getAttribute('data-state');

  test('typing on, what was typed a second ago is on disk, and the status says unsaved from the first key', async () => {
    const project = projects[2];
    const [, chapter] = typable(project);
    await session.openProject(project, chapter.nodeId);
    await lastParagraph().click();
    await session.page.keyboard.press('End');
    await session.page.keyboard.type('始');
    assert.notEqual(await saveState(), 'saved', 'the status said saved after a key');
    const words = 'いろはにほへとちりぬるをわかよたれそつねならむうゐのおくやまけふこえてあさきゆめみしゑひもせす'.repeat(2);
    const typing = session.page.keyboard.type(words, {delay: 40});
    await sleep(1200);
    const shown = (await session.editorState()).text;
    let typed = '';
    while (typed.length < words.length && shown.includes(`始${words.slice(0, typed.length + 1)}`)) typed = words.slice(0, typed.length + 1);
    assert.ok(typed.length > 5, `too little typed: ${typed}`);
    await sleep(1000);
    const stillTyping = (await session.editorState()).text.includes(`始${words}`) === false;
    assert.ok(readFileSync(chapter.file, 'utf8').includes(`始${typed}`), 'a second later the file lacks what the editor showed');
    await typing;
    assert.ok(stillTyping, 'the typing ended before the file was looked at');
    await eventually(async () => readFileSync(chapter.file, 'utf8').includes(`始${words}`), 'the whole run reached the file');
    await eventually(async () => (await saveState()) === 'saved', 'the status came back to saved');
    await session.closeProject();
  });

  test('a tab closed 50 ms to 3 s after typing keeps every sentence, and a reload keeps the text', async () => {
    const project = projects[0];
    const [chapter] = typable(project);
    const {url} = await session.program.address;
    const reopen = async () => {
      session.page = await session.browser.newPage();
      await session.page.goto(url.replace('/#', '/?e2e#'));
      await session.page.getByTestId('main-app').waitFor({timeout: 20000});
      await session.closeProject();
      await session.openProject(project, chapter.nodeId);
    };
    await session.openProject(project, chapter.nodeId);
    for (const [i, wait] of [50, 400, 3000].entries()) {
      const sentence = `閉じる${i}番目の一文`;
      await typeAtEndOfFirstParagraph(sentence);
      await sleep(wait);
      // The page asks first while something is unsaved; the writer leaves.
      session.page.on('dialog', (dialog) => void dialog.accept());
      const closed = new Promise((resolve) => session.page.once('close', resolve));
      await session.page.close({runBeforeUnload: true});
      await closed;
      await eventually(async () => readFileSync(chapter.file, 'utf8').includes(sentence), `the sentence typed ${wait} ms before the close`);
      await reopen();
    }
    await typeAtEndOfFirstParagraph('読み込み直す前の一文');
    session.page.on('dialog', (dialog) => void dialog.accept());
    await session.page.reload();
    await eventually(async () => readFileSync(chapter.file, 'utf8').includes('読み込み直す前の一文'), 'the text typed before the reload');
    await session.page.getByTestId('main-app').waitFor({timeout: 20000});
    await session.closeProject();
  });

  test('a full disk shows the failure and keeps the text, saves once space returns, and the next open offers what could not be saved', async (t) => {
    const disk = tempFolder('vp-e2e-editor-full-');
    try {
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=8m', 'tmpfs', disk.path], {stdio: 'ignore'});
    } catch {
      disk.remove();
      return t.skip('a small tmpfs folder cannot be mounted here');
    }
    const filler = join(disk.path, 'filler');
    const fill = () => execFileSync('sh', ['-c', `dd if=/dev/zero of='${filler}' bs=16k 2>/dev/null; true`]);
    const recovery = join(folders.data.path, 'com.virako.pennwick', 'recovery');
    const copies = () => { try { return readdirSync(recovery); } catch { return []; } };
    try {
      const project = importBook(disk.path, 'kitahara-hakushu_omoide.txt', env);
      const [chapter] = typable(project);
      await session.openProject(project, chapter.nodeId);
      fill();
      await typeAtEndOfFirstParagraph('満杯の一文');
      await eventually(async () => (await saveState()) === 'failed', 'the status bar says not saved');
      await session.page.getByTestId('toast').filter({hasText: 'ディスクの空きがありません'}).waitFor({timeout: 5000});
      if (shots) await session.page.screenshot({path: join(shots, 'editor-disk-full.png')});
      assert.ok((await session.editorState()).text.includes('満杯の一文'), 'the text left the editor');
      assert.equal(copies().length, 1, 'no recovery copy');
      rmSync(filler);
      await eventually(async () => readFileSync(chapter.file, 'utf8').includes('満杯の一文'), 'the save once space returned');
      await eventually(async () => (await saveState()) === 'saved', 'the status says saved');
      assert.deepEqual(copies(), [], 'the recovery copy outlived the save');

      // The project is left while nothing can be saved: the text waits in the
      // application-data folder and the next opening offers it back.
      fill();
      await typeAtEndOfFirstParagraph('閉じても残る一文');
      await eventually(async () => (await saveState()) === 'failed', 'the second failure');
      await session.closeProject();
      rmSync(filler);
      assert.ok(!readFileSync(chapter.file, 'utf8').includes('閉じても残る一文'));
      await session.openProject(project, chapter.nodeId);
      await session.page.getByTestId('recovery-dialog').waitFor({timeout: 10000});
      if (shots) await session.page.screenshot({path: join(shots, 'editor-recovery.png')});
      await session.page.getByTestId('recovery-restore').click();
      await eventually(async () => readFileSync(chapter.file, 'utf8').includes('閉じても残る一文'), 'the restored text in the file');
      await eventually(async () => (await session.editorState())?.text.includes('閉じても残る一文'), 'the restored text in the editor');
      assert.deepEqual(copies(), []);
    } finally {
      // Left open on a failure, the project would be on a folder taken away
      // under it, and every later test would open beside it.
      await session.closeProject().catch(() => undefined);
      execFileSync('umount', ['-l', disk.path], {stdio: 'ignore'});
      disk.remove();
    }
  });

  test('a damaged chapter says what is wrong and is repaired while the others open', async () => {
    const {page} = session;
    // The screen at the two window sizes the interface is made for.
    const sizedShots = async (name) => {
      if (!shots) return;
      for (const [width, height] of [[1024, 700], [1400, 900]]) {
        await page.setViewportSize({width, height});
        await page.screenshot({path: join(shots, `${name}-${width}.png`)});
      }
      await page.setViewportSize({width: 1200, height: 860});
    };
    const folder = join(folders.projects.path, 'damaged');
    mkdirSync(folder);
    const project = importBook(folder, books[1], env);
    assert.ok(textNodes(project).length >= 6);
    const [sound, cut, zeroed, pipe, linked, deep] = textNodes(project);
    // The chapter cut off a little after its first words.
    const original = readFileSync(cut.file, 'utf8');
    const words = /"type": "text",\s*"data": "([^"\\]{2,})"/.exec(original);
    const firstWords = words[1];
    const cutBytes = original.slice(0, words.index + words[0].length + 40);
    writeFileSync(cut.file, cutBytes);
    const zeroedBytes = readFileSync(zeroed.file);
    zeroedBytes.fill(0, zeroedBytes.length >> 2, zeroedBytes.length >> 1);
    writeFileSync(zeroed.file, zeroedBytes);
    rmSync(pipe.file);
    execFileSync('mkfifo', [pipe.file]);
    const outside = join(folder, 'outside.json');
    writeFileSync(outside, readFileSync(linked.file));
    rmSync(linked.file);
    symlinkSync(outside, linked.file);
    writeFileSync(deep.file, '['.repeat(100000));

    await session.openProject(project, sound.nodeId);
    const damagedPanel = (nodeId) => page.locator(`[data-testid="editor-pane"][data-node-id="${nodeId}"] [data-testid="damaged-node"]`);
    // Opening a damaged chapter shows the repair dialog for it; closed, the
    // chapter's place says what is wrong and keeps the way to the repair.
    const openDamaged = async (chapter) => {
      await page.evaluate((id) => window.__vpOpenNode(id), chapter.nodeId);
      await page.getByTestId('repair-dialog').waitFor({timeout: 5000});
      assert.ok((await page.getByTestId('repair-results').textContent()).includes(basename(chapter.file)));
    };
    for (const chapter of [cut, zeroed, pipe, linked, deep]) {
      await openDamaged(chapter);
      await page.getByTestId('repair-cancel').click();
      await damagedPanel(chapter.nodeId).waitFor();
      assert.ok((await page.getByTestId('damaged-node-problems').textContent()).includes(basename(chapter.file)));
      assert.equal(await page.getByTestId('editor-loading').count(), 0, 'a spinner over the damaged chapter');
      // The book goes on working meanwhile.
      await session.openNode(sound.nodeId);
    }

    await openDamaged(cut);
    await sizedShots('editor-damaged-repair-ja');
    await page.getByTestId('repair-cancel').click();
    await sizedShots('editor-damaged-ja');
    await page.getByTestId('damaged-node-repair').click();
    await page.getByTestId('repair-run').click();
    await page.getByTestId('repair-success').waitFor();
    await page.getByTestId('repair-reload').click();
    await page.locator(`[data-testid="editor-pane"][data-node-id="${cut.nodeId}"] [data-testid="manuscript-editor"]`).getByText(firstWords).first().waitFor();
    const kept = readdirSync(dirname(cut.file)).filter((name) => name.startsWith(`${basename(cut.file)}.broken-`));
    assert.equal(kept.length, 1);
    assert.equal(readFileSync(join(dirname(cut.file), kept[0]), 'utf8'), cutBytes, 'the damaged bytes were not kept');

    // A pipe is set aside unread and the chapter opens empty.
    await openDamaged(pipe);
    await page.getByTestId('repair-cancel').click();
    await page.keyboard.press('Control+,');
    await page.getByTestId('settings-language-en').click();
    await page.getByTestId('settings-save').click();
    await page.getByTestId('settings-close').click();
    await damagedPanel(pipe.nodeId).waitFor();
    assert.match(await page.getByTestId('damaged-node').textContent(), /This manuscript's file is damaged/);
    await sizedShots('editor-damaged-en');
    await page.getByTestId('damaged-node-repair').click();
    await page.getByTestId('repair-run').click();
    await page.getByTestId('repair-success').waitFor();
    await sizedShots('editor-damaged-repaired-en');
    await page.getByTestId('repair-reload').click();
    await page.locator(`[data-testid="editor-pane"][data-node-id="${pipe.nodeId}"] [data-testid="manuscript-editor"]`).waitFor();
    await session.closeProject();
  });

  // Last: it ends the program.
  test('SIGTERM 100 ms after the last key still saves what was typed', async () => {
    const project = projects[2];
    const [first] = typable(project);
    await session.openProject(project, first.nodeId);
    await typeAtEndOfFirstParagraph('終わる前の一文');
    await new Promise((r) => setTimeout(r, 100));
    session.program.child.kill('SIGTERM');
    assert.equal(await session.program.exited, 0);
    assert.ok(readFileSync(first.file, 'utf8').includes('終わる前の一文'), 'the typed text is not on disk');
    // The page says at once that the program is gone.
    await session.page.getByTestId('connection-lost').waitFor({timeout: 5000});
  });
});

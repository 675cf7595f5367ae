// The editor's tools in Chromium against the loopback backend, driven with
// real keys and pointer: find and replace, the toolbar's states, the
// selection bubble, ruby from the dialog and from a paste, and a colour from
// the picker, each checked in the saved node file; dropped files, a picture
// taken in and the rest refused on screen.

import assert from 'node:assert/strict';
import {readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {bubbleWait, importBook, savedPages, Session, textNodes, watchBubble} from './editor_support.mjs';
import {eventually, tempFolder, tinyPng} from './support.mjs';

const shots = process.env.VP_E2E_SHOTS ?? null;
// Filler lines after the tools' lines give the pane something to scroll.
const filler = Array.from({length: 60}, (_, i) => `余白の行${i + 1}。`);
const chapter = ['道具の章', '試験', '', '猫と猫と犬と猫。', 'alpha beta gamma', 'ここに色を塗る。', 'ここにルビを振る。', ...filler, ''].join('\r\n');

describe('the editor tools', () => {
  let folders;
  let env;
  let session;
  let project;
  let node;
  let pagesNode;
  let pagesProject;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-tools-data-'),
      run: tempFolder('vp-e2e-tools-run-'),
      projects: tempFolder('vp-e2e-tools-projects-'),
      profile: tempFolder('vp-e2e-tools-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    const source = join(folders.projects.path, 'tools.txt');
    writeFileSync(source, chapter);
    project = importBook(folders.projects.path, 'tools.txt', env, source);
    [node] = textNodes(project);
    // A chapter a few characters short of filling one page of 40 x 28.
    const pagesSource = join(folders.projects.path, 'pages.txt');
    writeFileSync(pagesSource, ['頁の章', '試験', '', ...Array.from({length: 11}, (_, i) => `${'字'.repeat(99)}${i % 10}`), ''].join('\r\n'));
    pagesProject = importBook(folders.projects.path, 'pages.txt', env, pagesSource);
    [pagesNode] = textNodes(pagesProject);
    session = await Session.start(env, folders.profile.path);
    await session.browser.grantPermissions(['clipboard-read', 'clipboard-write']);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  const page = () => session.page;
  const editor = () => page().locator('[data-testid="manuscript-editor"]');
  const paragraph = (text) => editor().locator('p.editor-paragraph', {hasText: text});
  const saved = () => readFileSync(node.file, 'utf8');
  const shoot = async (name, locator) => shots && (await (locator ?? page()).screenshot({path: join(shots, name)}));
  // Drags the pointer over the characters [from, to) of a paragraph's first text.
  // The caret goes there first, so that the band has scrolled the line into view.
  const selectChars = async (text, from, to) => {
    await paragraph(text).click();
    await new Promise((r) => setTimeout(r, 500));
    const box = await paragraph(text).evaluate((p, [from, to]) => {
      const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
      const textNode = walker.nextNode();
      const range = document.createRange();
      range.setStart(textNode, from);
      range.setEnd(textNode, from + 1);
      const a = range.getBoundingClientRect();
      range.setStart(textNode, to - 1);
      range.setEnd(textNode, to);
      const b = range.getBoundingClientRect();
      return {x1: a.left + 1, y1: (a.top + a.bottom) / 2, x2: b.right - 1, y2: (b.top + b.bottom) / 2};
    }, [from, to]);
    await page().mouse.move(box.x1, box.y1);
    await page().mouse.down();
    await page().mouse.move(box.x2, box.y2, {steps: 5});
    await page().mouse.up();
  };

  test('Ctrl+F finds every match and the replace row replaces them all, saved', async () => {
    await session.openProject(project, node.nodeId);
    await paragraph('猫と猫').click();
    await page().keyboard.press('Control+f');
    const field = page().getByTestId('search-field');
    assert.equal(await field.evaluate((el) => el === document.activeElement), true, 'Ctrl+F focused the search field');
    await page().keyboard.type('猫');
    await eventually(async () => (await page().getByTestId('search-position').textContent()) === '1/3', 'three matches counted');
    assert.equal(await editor().locator('.search-result').count(), 3);
    assert.equal(await editor().locator('.search-result-current').count(), 1);
    await page().keyboard.press('Enter');
    await eventually(async () => (await page().getByTestId('search-position').textContent()) === '2/3', 'Enter went to the next match');
    await page().keyboard.press('Control+Alt+f');
    const replace = page().getByTestId('replace-field');
    await replace.waitFor();
    await eventually(async () => replace.evaluate((el) => el === document.activeElement), 'the replace field has the focus');
    await page().keyboard.type('ねこ');
    await shoot('tools-search-bar.png', page().getByTestId('search-bar'));
    await page().getByTestId('replace-all').click();
    await eventually(async () => (await paragraph('犬').textContent()) === 'ねことねこと犬とねこ。', 'all three replaced');
    // Undo from the search field undoes the editor, in one step.
    await field.click();
    await page().keyboard.press('Control+z');
    await eventually(async () => (await paragraph('犬').textContent()) === '猫と猫と犬と猫。', 'one undo brought all three back');
    await page().keyboard.press('Control+Shift+z');
    await eventually(async () => (await paragraph('犬').textContent()) === 'ねことねこと犬とねこ。', 'redo');
    assert.equal(await session.saveByShortcut(), true);
    assert.ok(saved().includes('ねことねこと犬とねこ。'));
    await page().getByTestId('search-clear').click();
    assert.equal(await editor().locator('.search-result').count(), 0);
    await session.closeProject();
  });

  test('the toolbar disables what the selection does not allow', async () => {
    await session.openProject(project, node.nodeId);
    await paragraph('alpha').click();
    await page().keyboard.press('End');
    const tool = (id) => page().getByTestId('editor-toolbar').getByTestId(`tool-${id}`);
    await tool('bold').waitFor();
    await eventually(async () => (await tool('bold').isDisabled()) && (await tool('undo').isDisabled()), 'a caret disables bold, an empty history undo');
    assert.equal(await tool('image').isDisabled(), false, 'inserting a picture is always possible');
    assert.equal(await tool('redo').isDisabled(), true);
    await shoot('tools-toolbar.png', page().getByTestId('editor-toolbar'));
    await selectChars('alpha', 6, 10);
    await eventually(async () => !(await tool('bold').isDisabled()), 'a selection enables bold');
    await tool('bold').click();
    assert.equal(await editor().locator('strong', {hasText: 'beta'}).count(), 1);
    // The toolbar follows a change on the frame after it.
    await eventually(async () => (await tool('bold').getAttribute('aria-pressed')) === 'true', 'bold shows pressed');
    await eventually(async () => !(await tool('undo').isDisabled()), 'the change made undo possible');
    await page().keyboard.press('Control+z');
    assert.equal(await editor().locator('strong').count(), 0);
    await session.closeProject();
  });

  test('the bubble shows 200 ms after a selection and never for a caret', async () => {
    await session.openProject(project, node.nodeId);
    const bubble = page().getByTestId('selection-bubble');
    await paragraph('alpha').click();
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(await bubble.count(), 0, 'a caret shows no bubble');
    await page().evaluate(watchBubble);
    await selectChars('alpha', 6, 10);
    await bubble.waitFor({state: 'attached'});
    await eventually(async () => (await bubble.getAttribute('data-shown')) === 'true', 'the bubble appeared');
    const waited = await eventually(() => page().evaluate(bubbleWait), 'the page saw the selection and the bubble');
    assert.ok(waited >= 195, `the bubble came ${waited.toFixed(0)} ms after the selection`);
    await new Promise((r) => setTimeout(r, 250));
    await shoot('tools-bubble.png');
    await page().getByTestId('selection-bubble').getByTestId('tool-bold').click();
    assert.equal(await editor().locator('strong', {hasText: 'beta'}).count(), 1);
    await page().keyboard.press('End');
    // Read in one go: the bubble may leave the page between two reads.
    await eventually(() => page().evaluate(() => document.querySelector('[data-testid="selection-bubble"]')?.dataset.shown !== 'true'), 'the caret hid the bubble');
    await session.closeProject();
  });

  test('ruby set through the dialog and through a paste is saved', async () => {
    await session.openProject(project, node.nodeId);
    await selectChars('ここにルビ', 3, 5);
    const bubble = page().getByTestId('selection-bubble');
    await eventually(async () => (await bubble.getAttribute('data-shown')) === 'true', 'the bubble appeared');
    await bubble.getByTestId('tool-ruby').click();
    const dialog = page().getByRole('dialog');
    await dialog.locator('input').fill('るび');
    await dialog.locator('input').press('Control+Enter');
    await editor().locator('[data-rt="るび"]').waitFor();
    await paragraph('ここにルビ').click();
    await page().keyboard.press('End');
    await page().evaluate(() => navigator.clipboard.writeText('｜漢字《かんじ》です<b>'));
    await page().keyboard.press('Control+v');
    await editor().locator('[data-rt="かんじ"]').waitFor();
    assert.ok((await paragraph('ここにルビ').textContent()).endsWith('漢字です<b>'), 'the pasted text went in whole');
    assert.equal(await editor().locator('b, strong').count(), 0, 'markup in the paste stayed text');
    assert.equal(await session.saveByShortcut(), true);
    const file = saved();
    for (const expected of ['るび', 'かんじ', '<b>']) assert.ok(file.includes(expected), `${expected} is in the file`);
    await session.closeProject();
  });

  test('a dropped picture goes in; other files, an SVG and a 100 MB picture are refused on screen at once', async () => {
    await session.openProject(project, node.nodeId);
    const assets = () => readdirSync(join(project, 'AssetMetadata')).length;
    const before = assets();
    const toasts = page().getByTestId('toast');
    // Drops files built in the page on the element under `selector`; answers
    // whether the page cancelled the drop (the browser would otherwise open
    // the file in place of the page).
    const drop = (files, selector) => page().evaluate(async ([files, selector]) => {
      const transfer = new DataTransfer();
      for (const f of files) {
        let bytes = f.base64 ? Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0)) : new TextEncoder().encode(f.text ?? '');
        if (f.size) {
          const big = new Uint8Array(f.size);
          big.set(bytes);
          bytes = big;
        }
        transfer.items.add(new File([bytes], f.name, {type: f.type}));
      }
      const target = document.querySelector(selector);
      const box = target.getBoundingClientRect();
      const at = {bubbles: true, cancelable: true, dataTransfer: transfer, clientX: box.left + 30, clientY: box.top + 12};
      target.dispatchEvent(new DragEvent('dragover', at));
      const started = performance.now();
      const allowed = target.dispatchEvent(new DragEvent('drop', at));
      return {cancelled: !allowed, ms: performance.now() - started};
    }, [files, selector]);
    const refusal = async (text) => {
      await eventually(async () => (await toasts.filter({hasText: text}).count()) > 0, `a toast says ${text}`);
    };
    const line = '.ProseMirror p.editor-paragraph:nth-of-type(4)';
    const pixel = tinyPng.toString('base64');

    assert.equal((await drop([{name: '一点.png', type: 'image/png', base64: pixel}], line)).cancelled, true);
    await editor().locator('[data-type="image"] img').first().waitFor();
    await eventually(() => assets() === before + 1, 'the picture became an asset');

    const refused = await drop([
      {name: 'メモ.txt', type: 'text/plain', text: '本文'},
      {name: 'fake.png', type: 'image/png', text: 'just words'},
      {name: 'drawing.svg', type: 'image/svg+xml', text: '<svg xmlns="http://www.w3.org/2000/svg"><script>1</script></svg>'},
    ], line);
    assert.equal(refused.cancelled, true);
    await refusal('「メモ.txt」は画像ではないため');
    await refusal('「fake.png」は画像ではないため');
    await refusal('「drawing.svg」はSVG画像です');
    await shoot('tools-drop-refused-ja.png');

    const started = Date.now();
    const huge = await drop([{name: '巨大.png', type: 'image/png', base64: pixel, size: 100 * 1024 * 1024}], line);
    assert.equal(huge.cancelled, true);
    await refusal('「巨大.png」は大きすぎるため');
    const waited = Date.now() - started;
    console.log(`# the 100 MB picture was refused on screen ${waited} ms after the drop (the drop handler took ${huge.ms.toFixed(0)} ms)`);
    assert.equal(assets(), before + 1, 'nothing refused became an asset');
    assert.equal(await editor().locator('[data-type="image"]').count(), 1);

    // Outside the text, a dropped file is refused too and never replaces the page.
    const url = page().url();
    assert.equal((await drop([{name: 'メモ.txt', type: 'text/plain', text: '本文'}], '[data-testid="project-workarea"]')).cancelled, true);
    await refusal('ファイルはここには置けません');
    assert.equal(page().url(), url);

    await page().keyboard.press('Control+,');
    await page().getByTestId('settings-language-en').click();
    await page().getByTestId('settings-save').click();
    // The language changes once the save is through; a drop before that
    // would be refused in Japanese, and a close would ask about the change.
    await page().locator('html[lang="en"]').waitFor({state: 'attached'});
    await page().getByTestId('settings-close').click();
    await page().getByTestId('settings-panel').waitFor({state: 'detached'});
    await drop([{name: 'fake.png', type: 'image/png', text: 'just words'}], line);
    await refusal('“fake.png” is not a picture');
    await shoot('tools-drop-refused-en.png');
    await page().keyboard.press('Control+,');
    await page().getByTestId('settings-language-ja').click();
    await page().getByTestId('settings-save').click();
    await page().locator('html[lang="ja"]').waitFor({state: 'attached'});
    await page().getByTestId('settings-close').click();
    await page().getByTestId('settings-panel').waitFor({state: 'detached'});
    // Leave the chapter as it was for the tests after this one.
    await editor().locator('[data-type="image"]').click();
    await page().keyboard.press('Delete');
    await eventually(async () => (await editor().locator('[data-type="image"]').count()) === 0, 'the picture is gone again');
    // The page may have saved it by itself already: the shortcut only makes sure.
    await session.saveByShortcut();
    await session.closeProject();
  });

  test('a colour chosen in the picker is in the saved file', async () => {
    await session.openProject(project, node.nodeId);
    await selectChars('色を塗る', 3, 5);
    const button = page().getByTestId('editor-toolbar').getByTestId('tool-textColor');
    await eventually(async () => !(await button.isDisabled()), 'the colour control is enabled');
    await button.click();
    const panel = page().getByTestId('colour-panel-textColor');
    await panel.waitFor();
    await shoot('tools-colour-picker.png');
    await panel.getByTestId('colour-swatch-#dc2626').click();
    await editor().locator('[data-color="#dc2626"]', {hasText: '色を'}).waitFor();
    // The hex field: abc is #aabbcc, xyz is refused.
    await panel.getByTestId('colour-mode').click();
    await panel.getByTestId('colour-mode').click();
    await panel.getByTestId('colour-mode').click();
    await panel.getByTestId('colour-mode').click();
    const hex = panel.getByTestId('colour-hex');
    await hex.fill('xyz');
    await hex.press('Enter');
    assert.equal(await hex.inputValue(), '#dc2626');
    await hex.fill('abc');
    await hex.press('Enter');
    await editor().locator('[data-color="#aabbcc"]').waitFor();
    await page().keyboard.press('Escape');
    await page().mouse.click(5, 5);
    assert.equal(await session.saveByShortcut(), true);
    assert.ok(saved().includes('#aabbcc'), 'the colour is in the file');
    await session.closeProject();
  });

  test('the page count follows saves under the active contest preset', async () => {
    await session.openProject(pagesProject, pagesNode.nodeId);
    await page().getByTestId('activity-settings').click();
    await page().getByTestId('settings-category-call').click();
    await page().getByTestId('settings-call-call_a').click();
    await page().getByTestId('settings-save').click();
    const item = page().getByTestId('page-count');
    // The status item offers the contest once the choice is saved; closing
    // before that would ask whether to save it.
    await item.locator('option[value="call_a"]').waitFor({state: 'attached'});
    await page().getByTestId('settings-close').click();
    await page().getByTestId('settings-panel').waitFor({state: 'detached'});
    await item.selectOption('call_a');
    const shown = () => item.locator('option:checked').textContent();
    const before = savedPages(pagesNode.file, 40, 28);
    assert.equal(before.pages, 1, `the chapter starts on one page (${before.chars} characters)`);
    await eventually(async () => (await shown()) === '1ページ（40字 ✕ 28行）', 'one page shown');
    await editor().locator('p.editor-paragraph').last().click();
    await page().keyboard.press('End');
    await session.typeAndWait('頁を越える文字をここに書き足していく。'.repeat(2));
    assert.equal(await session.saveByShortcut(), true);
    const after = savedPages(pagesNode.file, 40, 28);
    assert.equal(after.pages, 2, `the save filled a second page (${after.chars} characters)`);
    await eventually(async () => (await shown()) === '2ページ（40字 ✕ 28行）', 'the count followed the save');
    await shoot('tools-page-count.png', page().getByTestId('status-bar'));
    // Undone and pasted back, the count follows the saves the page makes on
    // its own after each change, with no save asked for.
    const words = '頁を越える文字をここに書き足していく。'.repeat(2);
    // The history holds only this opening's typing, so an undo too many
    // (the state follows the keys late on a busy machine) takes nothing else.
    await eventually(async () => {
      await page().keyboard.press('Control+z');
      return !(await session.editorState()).text.includes(words);
    }, 'the typing was undone');
    await eventually(async () => (await shown()) === '1ページ（40字 ✕ 28行）', 'the count followed the undo');
    await page().evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.querySelector('[data-testid="manuscript-editor"]').dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    }, words);
    await eventually(async () => (await session.editorState()).text.includes(words), 'the paste reached the editor');
    await eventually(async () => (await shown()) === '2ページ（40字 ✕ 28行）', 'the count followed the paste');
    await session.closeProject();
  });

  // Where the caret's line sits in the scroll container, as a share of its
  // height, and one line's share.
  const caretPlace = () => page().evaluate(() => {
    const box = window.getSelection().getRangeAt(0).getClientRects()[0] ?? window.getSelection().focusNode.parentElement.getBoundingClientRect();
    const area = document.querySelector('.editor-scroll-container').getBoundingClientRect();
    return {at: ((box.top + box.bottom) / 2 - area.top) / area.height, line: (box.bottom - box.top) / area.height};
  });
  const near = (place, share) => Math.abs(place.at - share) <= place.line;

  const bandHeight = () => page().locator('.typewriter-overlay').evaluate((o) => getComputedStyle(o).getPropertyValue('--typewriter-highlight-height').trim());

  test('the band holds the caret 60 % down through a resize, goes while a selection is made, and zen mode shows only the text', async () => {
    await session.openProject(project, node.nodeId);
    const line = paragraph('余白の行30。');
    await line.evaluate((p) => p.scrollIntoView({block: 'end'}));
    await line.click();
    await page().keyboard.press('End');
    await eventually(async () => near(await caretPlace(), 0.6), 'the band holds the caret 60 % down from the start');
    await page().setViewportSize({width: 1200, height: 560});
    await eventually(async () => near(await caretPlace(), 0.6), 'the band realigned the caret after the resize');
    // Long enough for a re-centring to have begun had it been scheduled.
    await new Promise((r) => setTimeout(r, 600));
    assert.ok(near(await caretPlace(), 0.6), 'nothing moved the caret off the band after the resize');
    await page().setViewportSize({width: 1200, height: 860});

    await page().getByTestId('status-zen').click();
    await page().getByTestId('exit-zen').waitFor();
    for (const id of ['binder-sidebar', 'sidebar-handle', 'project-header', 'editor-toolbar', 'status-bar'])
      assert.equal(await page().getByTestId(id).count(), 0, `zen mode hides ${id}`);
    await line.click();
    await page().keyboard.press('End');
    await eventually(async () => near(await caretPlace(), 0.6) && (await bandHeight()) !== '0px', 'in zen mode the band marks the caret line');
    await shoot('tools-zen-band.png');
    await selectChars('余白の行30。', 0, 4);
    assert.equal(await bandHeight(), '0px', 'no band lies across the page while a selection is made');
    await shoot('tools-zen-selection.png');
    await line.click();
    await eventually(async () => (await bandHeight()) !== '0px', 'the band is back at the caret');
    await page().getByTestId('exit-zen').click();
    await page().getByTestId('binder-sidebar').waitFor();
    await session.closeProject();
  });
});

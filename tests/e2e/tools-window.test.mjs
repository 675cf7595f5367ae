// The editor's tools in the real window (WebKitGTK under Xvfb, through
// WebKitWebDriver): find and replace, the toolbar's states, the selection
// bubble, ruby from its dialog, a colour from the picker, real Ctrl+V pastes
// from the X clipboard and the page count, each checked in the saved node
// file; a dropped picture taken in and refused files said on screen.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {bubbleWait, importBook, savedPages, textNodes, watchBubble, WindowSession} from './editor_support.mjs';
import {eventually, tempFolder, tinyPng, uiRequire} from './support.mjs';

const {By, Key, until} = uiRequire('selenium-webdriver');
const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? null;
const chapter = ['窓の章', '試験', '', '猫と猫と犬と猫。', 'alpha beta gamma', 'ここに色を塗る。', 'ここにルビを振る。', 'ここに貼る。', ''].join('\r\n');

describe('the editor tools in the real window', {skip}, () => {
  let folders;
  let session;
  let project;
  let node;

  const driver = () => session.driver;
  const find = (css) => driver().wait(until.elementLocated(By.css(css)), 20000);
  const byId = (id) => find(`[data-testid="${id}"]`);
  const saved = () => readFileSync(node.file, 'utf8');
  const keys = (...sequence) => driver().actions().sendKeys(...sequence).perform();
  const chord = (modifiers, key) => {
    let actions = driver().actions();
    for (const m of modifiers) actions = actions.keyDown(m);
    actions = actions.sendKeys(key);
    for (const m of [...modifiers].reverse()) actions = actions.keyUp(m);
    return actions.perform();
  };
  const shoot = async (name) => shots && writeFileSync(join(shots, name), await driver().takeScreenshot(), 'base64');
  const paragraph = async (text) => {
    for (const p of await driver().findElements(By.css('[data-testid="manuscript-editor"] p.editor-paragraph'))) {
      if ((await p.getText()).includes(text)) return p;
    }
    throw new Error(`no paragraph holds ${text}`);
  };
  // A click on the paragraph holding `text`, once it is in sight: just after
  // a chapter opens or a scroll, the window may not yet have laid it out
  // where a pointer can reach it, and the driver then refuses the click.
  const clickParagraph = (text) => eventually(async () => {
    const target = await paragraph(text);
    await driver().executeScript((p) => p.scrollIntoView({block: 'center'}), target);
    try {
      await target.click();
      return true;
    } catch (error) {
      if (error?.name === 'ElementNotInteractableError') return false;
      throw error;
    }
  }, `the paragraph holding ${text} takes a click`);
  // A selection left from before collapsed, so that its bubble (which covers
  // the line above it) is gone.
  const collapse = async () => {
    await keys(Key.END);
    await driver().wait(async () => (await driver().findElements(By.css('[data-testid="selection-bubble"][data-shown="true"]'))).length === 0, 5000);
  };
  // The caret at the end of the paragraph, then `count` characters selected
  // backwards.
  const selectBack = async (text, count) => {
    await collapse();
    await clickParagraph(text);
    await keys(Key.END);
    for (let i = 0; i < count; i++) await chord([Key.SHIFT], Key.ARROW_LEFT);
  };
  const save = async (expected) => {
    await chord([Key.CONTROL], 's');
    await eventually(() => saved().includes(expected), `the file holds ${expected}`);
  };

  // Offers `content` as the X clipboard's `target` until the returned stop is
  // called, as another program holding a copy does.
  const offerClipboard = async (target, content) => {
    const holder = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', target, '-i'], {stdio: ['pipe', 'ignore', 'ignore']});
    holder.stdin.end(content);
    await eventually(async () => {
      const check = spawn('xclip', ['-o', '-selection', 'clipboard', '-t', target], {stdio: ['ignore', 'pipe', 'ignore']});
      let out = '';
      check.stdout.on('data', (chunk) => (out += chunk));
      await new Promise((resolve) => check.on('close', resolve));
      return out === content;
    }, 'the clipboard holds the copy');
    return async () => {
      if (holder.exitCode !== null) return;
      const ended = new Promise((resolve) => holder.once('exit', resolve));
      holder.kill('SIGTERM');
      await ended;
    };
  };
  // A real Ctrl+V at the end of the paragraph holding `text`; resolves once
  // the editor shows `expected`.
  const pasteAtEnd = async (text, target, content, expected) => {
    const stop = await offerClipboard(target, content);
    try {
      // A selection left by the test before has its bubble over the text.
      await collapse();
      await clickParagraph(text);
      await keys(Key.END);
      await chord([Key.CONTROL], 'v');
      await eventually(async () => (await session.editorText()).includes(expected), `the editor shows ${expected}`);
    } finally {
      await stop();
    }
  };

  before(async () => {
    folders = {data: tempFolder('vp-e2e-toolswin-data-'), run: tempFolder('vp-e2e-toolswin-run-'), home: tempFolder('vp-e2e-toolswin-home-')};
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    const source = join(folders.home.path, 'window.txt');
    writeFileSync(source, chapter);
    project = importBook(folders.home.path, 'window.txt', env, source);
    [node] = textNodes(project);
    session = await WindowSession.start(env);
    for (const id of ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) await (await byId(id)).click();
    await byId('landing-screen');
    await session.call('add_to_recent', {name: 'window', path: project});
    await session.call('update_recent_node', {path: project, nodeId: node.nodeId});
    await session.emit('load-project', project);
    await find('[data-testid="manuscript-editor"]');
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('Ctrl+F finds and the replace row replaces every match', async () => {
    await clickParagraph('猫と猫');
    await chord([Key.CONTROL], 'f');
    await keys('猫');
    await eventually(async () => (await (await byId('search-position')).getText()) === '1/3', 'three matches');
    assert.equal((await driver().findElements(By.css('[data-testid="manuscript-editor"] .search-result'))).length, 3);
    await chord([Key.CONTROL, Key.ALT], 'f');
    const replace = await byId('replace-field');
    await driver().wait(until.elementIsVisible(replace), 5000);
    await replace.sendKeys('ねこ');
    await shoot('tools-window-search.png');
    await (await byId('replace-all')).click();
    await save('ねことねこと犬とねこ。');
    await (await byId('search-clear')).click();
  });

  test('the toolbar follows the selection and the bubble comes for a selection only', async () => {
    const bold = await find('[data-testid="editor-toolbar"] [data-testid="tool-bold"]');
    await clickParagraph('alpha');
    await keys(Key.END);
    await eventually(async () => !(await bold.isEnabled()), 'a caret disables bold');
    assert.equal((await driver().findElements(By.css('[data-testid="selection-bubble"][data-shown="true"]'))).length, 0);
    await driver().executeScript(watchBubble);
    await selectBack('alpha', 5);
    await eventually(async () => bold.isEnabled(), 'a selection enables bold');
    const bubble = await find('[data-testid="selection-bubble"][data-shown="true"]');
    const waited = await eventually(() => driver().executeScript(bubbleWait), 'the page saw the selection and the bubble');
    assert.ok(waited >= 195, `the bubble waited 200 ms (${waited.toFixed(0)} ms)`);
    await driver().sleep(300);
    await shoot('tools-window-bubble.png');
    await (await bubble.findElement(By.css('[data-testid="tool-bold"]'))).click();
    await find('[data-testid="manuscript-editor"] strong');
    await save('gamma');
  });

  test('ruby from the dialog and a colour from the picker reach the file', async () => {
    await selectBack('ここにルビ', 6);
    const bubble = await find('[data-testid="selection-bubble"][data-shown="true"]');
    await (await bubble.findElement(By.css('[data-testid="tool-ruby"]'))).click();
    const field = await find('[role="dialog"] input');
    await field.sendKeys('るび');
    await chord([Key.CONTROL], Key.ENTER);
    await find('[data-testid="manuscript-editor"] [data-rt="るび"]');
    await selectBack('色を塗る', 3);
    const colour = await find('[data-testid="editor-toolbar"] [data-testid="tool-textColor"]');
    await eventually(async () => colour.isEnabled(), 'the colour control is enabled');
    await colour.click();
    await (await byId('colour-swatch-#2563eb')).click();
    await find('[data-testid="manuscript-editor"] [data-color="#2563eb"]');
    await shoot('tools-window-colour.png');
    await keys(Key.ESCAPE);
    await driver().wait(async () => (await driver().findElements(By.css('[data-testid="colour-panel-textColor"]'))).length === 0, 5000);
    await save('#2563eb');
    assert.ok(saved().includes('るび'));
  });

  test('Ctrl+V pastes plain text, ruby notation and HTML from the clipboard, saved', async () => {
    const paragraphs = () => driver().executeScript(() =>
      [...document.querySelectorAll('[data-testid="manuscript-editor"] p.editor-paragraph')].map((p) => p.textContent));
    // A line-break-separated text with a bare "|" and "※": each line its own
    // paragraph, every character kept.
    await pasteAtEnd('ここに貼る', 'UTF8_STRING', '一行目 a|b ※\n\n三行目', '三行目');
    const after = await paragraphs();
    const at = after.indexOf('ここに貼る。一行目 a|b ※');
    assert.notEqual(at, -1, `the first line joined the paragraph: ${JSON.stringify(after)}`);
    assert.deepEqual(after.slice(at + 1, at + 3), ['', '三行目']);
    await pasteAtEnd('三行目', 'UTF8_STRING', '｜漢字《かんじ》を貼る', '漢字を貼る');
    await find('[data-testid="manuscript-editor"] [data-rt="かんじ"]');
    await pasteAtEnd('漢字を貼る', 'text/html', '<p>太字の<strong>貼り付け</strong><script>window.pasted = 1</script></p>', '太字の貼り付け');
    await find('[data-testid="manuscript-editor"] strong');
    assert.equal(await driver().executeScript(() => window.pasted ?? null), null, 'nothing in the paste ran');
    await shoot('tools-window-paste.png');
    await save('貼り付け');
    const file = JSON.parse(saved());
    const texts = [];
    const marks = [];
    const walk = (value) => {
      if (Array.isArray(value)) value.forEach(walk);
      else if (value && typeof value === 'object') {
        if (value.type === 'text' && typeof value.data === 'string') texts.push(value.data);
        if (value.type === 'ruby' || value.type === 'bold') marks.push(JSON.stringify(value));
        Object.values(value).forEach(walk);
      }
    };
    walk(file);
    const all = texts.join('');
    for (const expected of ['一行目 a|b ※', '三行目', '漢字', 'を貼る', '太字の', '貼り付け']) assert.ok(all.includes(expected), `${expected} is saved: ${all}`);
    assert.ok(marks.some((m) => m.includes('ruby') && m.includes('かんじ')), `the ruby is saved: ${marks}`);
    assert.ok(marks.some((m) => m.includes('bold')), `the bold is saved: ${marks}`);
  });

  test('the page count follows saves under the active contest preset', async () => {
    for (const id of ['activity-settings', 'settings-category-call', 'settings-call-call_a', 'settings-save']) await (await byId(id)).click();
    // The status item offers the contest once the choice is saved; closing
    // before that would ask whether to save it.
    const option = await find('[data-testid="page-count"] option[value="call_a"]');
    await (await byId('settings-close')).click();
    await driver().wait(async () => (await driver().findElements(By.css('[data-testid="settings-panel"]'))).length === 0, 20000);
    await option.click();
    const shown = () => driver().executeScript(() => document.querySelector('[data-testid="page-count"]').selectedOptions[0]?.textContent ?? '');
    const format = (pages) => `${pages}ページ（40字 ✕ 28行）`;
    // Fill the first page to its last character: still one page.
    const start = savedPages(node.file, 40, 28);
    assert.ok(start.chars < 1120, `${start.chars} characters fit one page`);
    await pasteAtEnd('ここに貼る', 'UTF8_STRING', '頁'.repeat(1120 - start.chars), '頁頁頁');
    await chord([Key.CONTROL], 's');
    await eventually(() => savedPages(node.file, 40, 28).chars === 1120, 'the full page is saved');
    await eventually(async () => (await shown()) === format(1), 'one page shown');
    await keys('次の頁');
    await chord([Key.CONTROL], 's');
    await eventually(() => savedPages(node.file, 40, 28).chars === 1123, 'the typed words are saved');
    assert.equal(savedPages(node.file, 40, 28).pages, 2);
    await eventually(async () => (await shown()) === format(2), 'the count followed the save');
    // The closed drop-down repaints its new text a moment later.
    await driver().sleep(500);
    await shoot('tools-window-page-count.png');
  });

  test('a dropped picture goes in, and a text named .png and a 100 MB picture are refused on screen', async () => {
    const assets = () => readdirSync(join(project, 'AssetMetadata')).length;
    const before = assets();
    // Drops files built in the page on the fourth paragraph; answers whether
    // the page cancelled the drop, as it must for the web view not to show
    // the file in place of the page.
    const drop = (files) => driver().executeScript((files) => {
      const transfer = new DataTransfer();
      for (const f of files) {
        let bytes = f.base64 ? Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0)) : new TextEncoder().encode(f.text);
        if (f.size) {
          const big = new Uint8Array(f.size);
          big.set(bytes);
          bytes = big;
        }
        transfer.items.add(new File([bytes], f.name, {type: f.type}));
      }
      const target = document.querySelector('[data-testid="manuscript-editor"] p.editor-paragraph:nth-of-type(4)');
      const box = target.getBoundingClientRect();
      const at = {bubbles: true, cancelable: true, dataTransfer: transfer, clientX: box.left + 30, clientY: box.top + 8};
      target.dispatchEvent(new DragEvent('dragover', at));
      return !target.dispatchEvent(new DragEvent('drop', at));
    }, files);
    const toastSays = (text) => eventually(async () => {
      for (const toast of await driver().findElements(By.css('[data-testid="toast"]'))) {
        if ((await toast.getText()).includes(text)) return true;
      }
      return false;
    }, `a toast says ${text}`);
    const pixel = tinyPng.toString('base64');

    assert.equal(await drop([{name: '一点.png', type: 'image/png', base64: pixel}]), true);
    await find('[data-testid="manuscript-editor"] [data-type="image"] img');
    await eventually(() => assets() === before + 1, 'the picture became an asset');
    assert.equal(await drop([{name: 'fake.png', type: 'image/png', text: 'just words'},
                             {name: '巨大.png', type: 'image/png', base64: pixel, size: 100 * 1024 * 1024}]), true);
    await toastSays('「fake.png」は画像ではないため');
    await toastSays('「巨大.png」は大きすぎるため');
    await shoot('tools-window-drop-refused.png');
    assert.equal(assets(), before + 1, 'nothing refused became an asset');
  });
});

// What the editor's end-to-end tests and its benchmark share: projects made
// with the program's own command line, and a browser session that opens
// them the way the project road does.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {appProgram, chromiumArgs, eventually, launchWindow, root, startServing, uiRequire} from './support.mjs';

const {chromium} = uiRequire('playwright-core');

export function cli(args, env) {
  const run = spawnSync(appProgram, args, {env: {...process.env, ...env}, encoding: 'utf8'});
  assert.equal(run.status, 0, `${args.join(' ')}: ${run.stderr}${run.stdout}`);
  return run.stdout;
}

// A project folder holding one imported book.
export function importBook(folder, book, env, source = join(root, 'tests', 'fixtures', 'aozora', book)) {
  const name = book.replace(/\.txt$/, '');
  cli(['new', '-n', name, '-p', folder], env);
  const path = join(folder, name);
  cli(['import', '-f', source, '-p', path], env);
  return path;
}

export const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));

// The text nodes of a project in the order of its first bind: {nodeId, file}.
export function textNodes(project) {
  const binds = readdirSync(join(project, 'binds')).sort();
  const out = [];
  for (const name of binds) {
    const bind = readJson(join(project, 'binds', name));
    for (const [nodeId, node] of Object.entries(bind.nodes ?? {})) {
      if (!node.asset_id) continue;
      const meta = join(project, 'AssetMetadata', `${node.asset_id}.json`);
      if (!existsSync(meta)) continue;
      const asset = readJson(meta);
      if (asset.asset_type === 'text' || asset.asset_type === 'cjk') out.push({nodeId, file: join(project, asset.path)});
    }
    if (out.length > 0) return out;
  }
  return out;
}

// A book of two short chapters to open, type into and mark, imported into a
// project of its own under `folder`: {project, chapters} (as textNodes gives
// them).
export function keysChapters(folder, env) {
  const source = join(folder, 'keys.txt');
  const lines = ['鍵の本', '試験', '', '［＃３字下げ］朝［＃「朝」は中見出し］', '　春の朝に見ていた夢。', '',
    '［＃３字下げ］夜［＃「夜」は中見出し］', '　夏の夜の話。', ''];
  writeFileSync(source, lines.join('\r\n'));
  const project = importBook(folder, 'keys.txt', env, source);
  return {project, chapters: textNodes(project).filter(({file}) => /朝|夜/.test(readFileSync(file, 'utf8')))};
}

// The text a node file holds under elements of the stored kind `kind`.
export function markedText(file, kind) {
  const found = [];
  const walk = (value, inside) => {
    if (Array.isArray(value)) return value.forEach((v) => walk(v, inside));
    if (value === null || typeof value !== 'object') return;
    const here = inside || value.type === kind;
    if (here && value.type === 'text' && typeof value.data === 'string') found.push(value.data);
    for (const v of Object.values(value)) walk(v, here);
  };
  walk(readJson(file).content, false);
  return found.join('');
}

// Makes the first chapter of `project` the document of every stored kind
// with every field set, as the core's writer writes it
// (tests/fixtures/every-kind.json); returns the chapter and the kinds held.
export function everyKindChapter(project) {
  const [first] = textNodes(project);
  const content = readJson(join(root, 'tests', 'fixtures', 'every-kind.json'));
  writeFileSync(first.file, JSON.stringify({...readJson(first.file), content}, null, 2));
  const kinds = new Set();
  const walk = (value) => {
    if (Array.isArray(value)) value.forEach(walk);
    else if (value && typeof value === 'object') {
      if (typeof value.type === 'string') kinds.add(value.type);
      Object.values(value).forEach(walk);
    }
  };
  walk(content);
  return {...first, kinds};
}

// The pages a saved node file fills at a page format, counted the way the
// core's page calculator counts: the characters of the text (a ruby's base,
// not its reading) in the paragraphs directly under the root.
export function savedPages(file, charsPerLine, linesPerPage) {
  const count = (value) => {
    if (Array.isArray(value)) return value.reduce((sum, v) => sum + count(v), 0);
    if (!value || typeof value !== 'object') return 0;
    if (value.type === 'text' && typeof value.data === 'string') return [...value.data].length;
    if (value.type === 'ruby') return count(value.data?.base);
    return Object.values(value).reduce((sum, v) => sum + count(v), 0);
  };
  const root = readJson(file).content ?? {};
  const chars = (root.data ?? []).filter((e) => e.node?.type === 'paragraph').reduce((sum, e) => sum + count(e.node.data), 0);
  return {chars, pages: Math.ceil(Math.ceil(chars / charsPerLine) / linesPerPage)};
}

// The project's asset records by id. A record being written sits beside its
// file as a dot-named temporary for a moment; it is not a record yet.
export function assetRecords(project) {
  const dir = join(project, 'AssetMetadata');
  const names = readdirSync(dir).filter((name) => name.endsWith('.json') && !name.startsWith('.')).sort();
  return Object.fromEntries(names.map((name) => readJson(join(dir, name))).map((r) => [r.id, r]));
}

export function nodeFiles(project) {
  const dir = join(project, 'nodes');
  return Object.fromEntries(readdirSync(dir).sort().map((name) => [name, readFileSync(join(dir, name))]));
}

// Drags the pointer over the characters [from, to) of the first text of the
// paragraph `paragraph` (a locator), as a hand selects them. The caret goes
// there first, so that the band has scrolled the line into view.
export async function selectChars(page, paragraph, from, to) {
  await paragraph.click();
  const box = await paragraph.evaluate((p, [from, to]) => {
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    let textNode = walker.nextNode();
    let start = from;
    while (textNode && start >= textNode.length) {
      start -= textNode.length;
      textNode = walker.nextNode();
    }
    const range = document.createRange();
    range.setStart(textNode, start);
    range.setEnd(textNode, start + 1);
    const a = range.getBoundingClientRect();
    const end = start + (to - from);
    range.setStart(textNode, end - 1);
    range.setEnd(textNode, end);
    const b = range.getBoundingClientRect();
    return {x1: a.left + 1, y1: (a.top + a.bottom) / 2, x2: b.right - 1, y2: (b.top + b.bottom) / 2};
  }, [from, to]);
  await page.mouse.move(box.x1, box.y1);
  await page.mouse.down();
  await page.mouse.move(box.x2, box.y2, {steps: 5});
  await page.mouse.up();
}

export class Session {
  // `welcomed`: the language, skin and legal screens were answered in an
  // earlier run over the same data folder; the other options are the
  // browser's (a time zone, for instance).
  static async start(env, profile, {welcomed = false, ...launch} = {}) {
    const program = startServing(appProgram, [], env);
    const address = await program.address;
    const browser = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      args: chromiumArgs,
      viewport: {width: 1200, height: 860},
      ...launch,
    });
    const page = browser.pages()[0] ?? (await browser.newPage());
    await page.goto(address.url.replace('/#', '/?e2e#'));
    for (const id of welcomed ? [] : ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) {
      await page.getByTestId(id).click({timeout: 20000});
    }
    await page.getByTestId('main-app').waitFor({timeout: 20000});
    return new Session(program, browser, page, env);
  }

  constructor(program, browser, page, env) {
    Object.assign(this, {program, browser, page, env});
  }

  call(name, args = {}) {
    return this.page.evaluate(async ([name, args]) => {
      const token = sessionStorage.getItem('vp-loopback-token');
      const response = await fetch(`/ipc/${name}`, {
        method: 'POST',
        headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
        body: JSON.stringify(args),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`${name}: ${text}`);
      return JSON.parse(text);
    }, [name, args]);
  }

  // Opens the project the way its load road does, with `nodeId` as the node
  // the writer had open last.
  async openProject(path, nodeId) {
    // The pane counts its writes from the opening of each node.
    this.seenWrites = null;
    await this.call('cmd_open_project', {path});
    await this.call('cmd_lock_project', {path});
    await this.call('add_to_recent', {name: 'e2e', path});
    await this.call('update_recent_node', {path, nodeId});
    await this.call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_START'});
    await this.call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_SUCCESS'});
    await this.page.locator(`[data-testid="editor-pane"][data-node-id="${nodeId}"] [data-testid="manuscript-editor"]`).waitFor({timeout: 20000});
  }

  // Sends an event to the core as the menu does.
  emit(name, payload = null) {
    return this.page.evaluate(async ([name, payload]) => {
      const token = sessionStorage.getItem('vp-loopback-token');
      const response = await fetch(`/emit/${name}`, {
        method: 'POST',
        headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
        body: JSON.stringify(payload),
      });
      if (!response.ok) throw new Error(`${name}: ${await response.text()}`);
    }, [name, payload]);
  }

  // Opens the project through the page's own load road (as Open Recent
  // does), so that the page knows the project's id and the core's rhythm
  // engine runs for it; then closes and reopens it the way openProject does,
  // which shows `nodeId` in the editor. The page keeps the id across the
  // close, as it does for a writer.
  async openThroughRoad(path, nodeId) {
    await this.emit('load-project', path);
    await this.page.getByTestId('project-workarea').waitFor({timeout: 20000});
    await this.closeProject();
    await this.openProject(path, nodeId);
  }

  async closeProject() {
    await this.call('send_fsm_event', {fsmId: 'project_io', event: 'CLOSE_PROJECT'});
    await this.call('cmd_unlock_project');
    await this.page.getByTestId('landing-screen').waitFor({timeout: 20000});
  }

  async editorShows() {
    await this.page.locator('[data-testid="manuscript-editor"]').waitFor({timeout: 20000});
  }

  // Resolves once the pane shows `nodeId` in an editor, not while the node
  // left behind is still on screen.
  async openNode(nodeId) {
    this.seenWrites = null;
    await this.page.evaluate((id) => window.__vpOpenNode(id), nodeId);
    await this.page.locator(`[data-testid="editor-pane"][data-node-id="${nodeId}"] [data-testid="manuscript-editor"]`).waitFor({timeout: 20000});
  }

  // What the editor's state holds ({text, selected}): keys reach the state
  // later than the keyboard call returns on a loaded machine.
  editorState() {
    return this.page.evaluate(() => window.__vpEditorState?.() ?? null);
  }

  async typeAndWait(words) {
    await this.page.keyboard.type(words);
    await eventually(async () => (await this.editorState())?.text.includes(words), 'the typed words reached the editor');
  }

  // Ctrl+S in the editor, as the writer saves; resolves with the core's
  // answer whether it wrote.
  // The page saves typing by itself too: whether the file was written since
  // the last shortcut (or the node's opening).
  async saveByShortcut() {
    const pane = this.page.locator('[data-testid="editor-pane"]');
    const before = Number(await pane.getAttribute('data-save-count'));
    await this.page.keyboard.press('Control+s');
    await eventually(async () => Number(await pane.getAttribute('data-save-count')) > before, 'the save ended');
    return this.writtenSince(await pane.getAttribute('data-node-id'), Number(await pane.getAttribute('data-save-writes')));
  }

  writtenSince(node, writes) {
    const seen = this.seenWrites;
    const baseline = seen && seen.node === node && seen.writes <= writes ? seen.writes : 0;
    this.seenWrites = {node, writes};
    return writes > baseline;
  }

  async stop() {
    await this.browser?.close().catch(() => undefined);
    await this.program?.stop();
  }
}


// The program in its real window, driven through WebKitWebDriver under Xvfb
// (started by launchWindow, whose wrapper in `tools` keeps its process id,
// exit status and error output; a folder of its own when none is given).
export class WindowSession {
  static async start(env, tools) {
    return new WindowSession(await launchWindow(env, {tools}));
  }

  constructor(launched) {
    this.launched = launched;
    this.driver = launched.driver;
  }

  // The first element `css` matches, once there is one; an element the page
  // replaces while it is being looked up is looked up again.
  async find(css) {
    const {By} = uiRequire('selenium-webdriver');
    return eventually(async () => (await this.driver.findElements(By.css(css)))[0], `${css} is shown`);
  }

  // An attribute of the first element `css` matches, read in one step.
  attribute(css, name) {
    return this.driver.executeScript((c, n) => document.querySelector(c)?.getAttribute(n) ?? null, css, name);
  }

  async passStartScreens() {
    for (const id of ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) {
      await (await this.find(`[data-testid="${id}"]`)).click();
    }
    await this.find('[data-testid="landing-screen"]');
  }

  emit(name, payload) {
    return this.driver.executeScript((n, p) => window.__VP_SHELL__.emit(n, p), name, payload);
  }

  call(name, args = {}) {
    return this.shell(name, args);
  }

  shell(name, args = {}) {
    return this.driver.executeAsyncScript(
        (n, a, done) => window.__VP_SHELL__.invoke(n, a).then((r) => done({ok: r}), (e) => done({error: String(e)})),
        name, args);
  }

  // Opens a project the way the native menu's recent list does, with
  // `nodeId` as the node the writer had open last.
  async openProject(path, nodeId) {
    await this.shell('add_to_recent', {name: 'e2e', path});
    await this.shell('update_recent_node', {path, nodeId});
    await this.driver.executeScript((p) => window.__VP_SHELL__.emit('load-project', p), path);
    await this.find(`[data-testid="editor-pane"][data-node-id="${nodeId}"] [data-testid="manuscript-editor"]`);
  }

  editorText() {
    return this.driver.executeScript(() => document.querySelector('[data-testid="manuscript-editor"]')?.textContent ?? '');
  }

  // Types at the end of the first paragraph that holds text.
  async typeAtEnd(words) {
    const {Key} = uiRequire('selenium-webdriver');
    // The editor is on screen a moment before the chapter's text is in it.
    const paragraph = await eventually(() => this.driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="manuscript-editor"] p.editor-paragraph')].find((p) => /\S/.test(p.textContent))),
    'a paragraph of the chapter is shown');
    await paragraph.click();
    // Keys sent before the text has the focus (a busy machine, a pane still
    // settling) would go nowhere.
    await eventually(() => this.driver.executeScript(() =>
      document.activeElement?.closest('[data-testid="manuscript-editor"]') !== null), 'the text has the focus');
    await this.driver.actions().sendKeys(Key.END).perform();
    await this.driver.actions().sendKeys(words).perform();
  }

  pid() {
    return this.launched.pid();
  }

  exited() {
    return this.launched.ended();
  }

  // Ends the session and waits until the program has ended.
  async stop() {
    await this.launched.close();
  }
}

// A project holding one long chapter of `count` paragraphs, each opening
// with a word under ruby, and a short chapter before it to open it from:
// {project, chapter, other}. Most of it lies far below the first screen.
export function longRubyProject(folder, env, count = 240) {
  const lines = ['長い章', '著者', '', '［＃３字下げ］短［＃「短」は中見出し］', '短い本文。', '', '［＃３字下げ］長［＃「長」は中見出し］'];
  for (let i = 1; i <= count; i++) {
    lines.push(`吾輩《わがはい》は猫である。第${i}段。` + '名前はまだ無い。どこで生れたかとんと見当がつかぬ。'.repeat(3));
  }
  const source = join(folder, 'long-ruby.txt');
  writeFileSync(source, lines.join('\r\n') + '\r\n');
  const project = importBook(folder, 'long-ruby.txt', env, source);
  const nodes = textNodes(project).map((node) => ({...node, size: readFileSync(node.file).length}));
  const chapter = nodes.reduce((a, b) => (b.size > a.size ? b : a));
  return {project, chapter, other: nodes.find((node) => node !== chapter)};
}

// Run inside the page, given a screenshot of it (PNG, base64) and a
// paragraph's index among the editor's paragraphs: how many pixels of ink
// lie where that paragraph draws outside its text — above the first line,
// where its ruby is, and in the margin at its left, where its number is.
// A paragraph whose drawing is clipped to its box shows none there.
export async function annotationInk([png, index]) {
  const image = new Image();
  image.src = `data:image/png;base64,${png}`;
  await image.decode();
  const scale = image.width / window.innerWidth;
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const view = document.querySelector('[data-testid="manuscript-editor"]');
  const paragraph = view.querySelectorAll('p.editor-paragraph')[index];
  const base = paragraph.querySelector('[data-rt]').getBoundingClientRect();
  const size = parseFloat(getComputedStyle(view).fontSize);
  // The top of the first line's box: what the paragraph's text fills.
  const lineTop = base.top - (parseFloat(getComputedStyle(paragraph).lineHeight) - base.height) / 2;
  const viewLeft = view.getBoundingClientRect().left + parseFloat(getComputedStyle(view).paddingLeft);
  // Pixels unlike the region's most common colour (its background).
  const ink = (left, top, right, bottom) => {
    const x = Math.round(left * scale);
    const y = Math.round(top * scale);
    const w = Math.max(1, Math.round((right - left) * scale));
    const h = Math.max(1, Math.round((bottom - top) * scale));
    const data = context.getImageData(x, y, w, h).data;
    const counts = new Map();
    for (let i = 0; i < data.length; i += 4) {
      const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    const back = [...counts].sort((a, b) => b[1] - a[1])[0][0];
    let found = 0;
    for (let i = 0; i < data.length; i += 4) {
      const d = Math.abs(data[i] - (back >> 16)) + Math.abs(data[i + 1] - ((back >> 8) & 255)) + Math.abs(data[i + 2] - (back & 255));
      if (d > 90) found++;
    }
    return found;
  };
  return {
    ruby: ink(base.left - size * 0.5, base.top - size * 0.6, base.right + size * 0.5, lineTop - 1),
    number: ink(viewLeft - size * 1.5, base.top - size * 0.3, viewLeft - size * 0.2, base.bottom),
    inView: base.top - size > 0 && base.bottom < window.innerHeight,
  };
}

// Run inside the page: the index of the first paragraph that follows
// another and whose first line lies wholly inside the editor's scrolled
// area, below its top by a line.
export function paragraphInView() {
  const pane = document.querySelector('.editor-scroll-container').getBoundingClientRect();
  const paragraphs = [...document.querySelectorAll('[data-testid="manuscript-editor"] p.editor-paragraph')];
  return paragraphs.findIndex((p, i) => {
    if (!p.previousElementSibling?.matches('p.editor-paragraph') || !p.querySelector('[data-rt]')) return false;
    const top = p.querySelector('[data-rt]').getBoundingClientRect().top;
    return top > pane.top + 80 && top < pane.bottom - 160;
  });
}

// Run inside the page: from now on, notes when the selection first stops
// being a caret (or, made with the pointer, when the pointer lets go) and
// when the selection bubble is first shown, both on the page's clock, so
// that how long the bubble waited is read where it waits and not through a
// driver whose replies come late on a busy machine. bubbleWait() (also run
// inside the page) gives the wait, or null until both have happened.
export function watchBubble() {
  const times = {selected: null, shown: null};
  window.__vpBubbleTimes = times;
  // The events' own time stamps: the page's listeners that start the
  // bubble's wait may run before these.
  document.addEventListener('selectionchange', (event) => {
    if (times.selected === null && !getSelection().isCollapsed) times.selected = event.timeStamp;
  });
  window.addEventListener('pointerup', (event) => {
    if (times.shown === null && !getSelection().isCollapsed) times.selected = event.timeStamp;
  }, true);
  const observer = new MutationObserver(() => {
    if (times.shown !== null || document.querySelector('[data-testid="selection-bubble"][data-shown="true"]') === null) return;
    times.shown = performance.now();
    observer.disconnect();
  });
  observer.observe(document.body, {subtree: true, childList: true, attributes: true, attributeFilter: ['data-shown']});
}

export function bubbleWait() {
  const times = window.__vpBubbleTimes;
  return times?.selected != null && times?.shown != null ? times.shown - times.selected : null;
}

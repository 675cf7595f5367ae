// A writer's whole day in the real window (WebKitGTK under Xvfb, through
// WebKitWebDriver), with real pointer and keyboard events: the landing
// screen, a new project, pages added, renamed and reordered in the binder,
// Japanese text with ruby from the dialog, emphasis dots and a notation cut
// from the search field and pasted, find and replace, a to-do, today's count
// in the activity panel, an export plan to Aozora text in Shift_JIS run by
// hand, the window closed, and the next start on the same project with
// everything in place and the plan set to run on exit run. The native
// folder dialog of File → New Project cannot be driven here: the test sends
// the event the menu sends once that dialog is answered. Every step leaves a
// screenshot in VP_E2E_SHOTS (default: a folder of its own).

import assert from 'node:assert/strict';
import {existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe} from 'node:test';

import {bindOnDisk, outline} from './binder_support.mjs';
import {dayLine, dayPlans, daySteps, dayShots, keepShot, records} from './day_support.mjs';
import {readJson, WindowSession} from './editor_support.mjs';
import {decode} from './export_support.mjs';
import {eventually, tempFolder, uiRequire} from './support.mjs';

const {By, Key, until} = uiRequire('selenium-webdriver');
const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';

describe("a writer's day in the real window", {skip}, () => {
  let folders;
  let env;
  let session;
  let shots;
  let step = 0;
  const kept = {};
  const project = () => join(folders.home.path, 'works', '窓の一日');

  const driver = () => session.driver;
  const find = (css) => driver().wait(until.elementLocated(By.css(css)), 20000);
  const byId = (id) => find(`[data-testid="${id}"]`);
  // The page renders anew under the driver at times: an action on an element
  // gone stale is taken again on the element found afresh.
  const retrying = async (action) => {
    for (let attempt = 0; ; ++attempt) {
      try {
        return await action();
      } catch (error) {
        if (attempt >= 4 || !/stale/i.test(`${error.name} ${error.message}`)) throw error;
        await driver().sleep(100);
      }
    }
  };
  const click = (css) => retrying(async () => (await find(css)).click());
  const clickId = (id) => click(`[data-testid="${id}"]`);
  const count = (css) => driver().findElements(By.css(css)).then((found) => found.length, () => -1);
  // What the element shows, once it is there.
  const text = async (css) => {
    await find(css);
    return driver().executeScript((c) => document.querySelector(c)?.textContent ?? '', css);
  };
  const keys = (...sequence) => driver().actions().sendKeys(...sequence).perform();
  const chord = (modifiers, key) => {
    let actions = driver().actions();
    for (const m of modifiers) actions = actions.keyDown(m);
    actions = actions.sendKeys(key);
    for (const m of [...modifiers].reverse()) actions = actions.keyUp(m);
    return actions.perform();
  };
  const shot = async (name) => {
    step += 1;
    await driver().sleep(300);
    const file = join(shots, `window-${String(step).padStart(2, '0')}-${name}.png`);
    writeFileSync(file, await driver().takeScreenshot(), 'base64');
    keepShot(file, name, 'window');
  };
  const rows = () => driver().executeScript(() => [...document.querySelectorAll('[data-testid="binder"] [data-testid="binder-row"]')]
      .map((r) => `${r.getAttribute('data-depth')}:${r.getAttribute('data-node-id')}`));
  const row = (id) => `[data-testid="binder"] [data-testid="binder-row"][data-node-id="${id}"]`;
  const bindId = async () => (await (await find('[data-testid="binder"] [data-testid^="dnd-tree-"]')).getAttribute('data-testid')).slice('dnd-tree-'.length);
  const editorCss = '[data-testid="manuscript-editor"]';
  const paragraphText = () => driver().executeScript(() => document.querySelector('[data-testid="manuscript-editor"] p.editor-paragraph')?.textContent ?? '');
  const pageFile = () => {
    const bind = bindOnDisk(project(), kept.bindId);
    return join(project(), records(project())[bind.nodes[kept.first].asset_id].path);
  };
  const keysToday = async () => Number((await text('[data-testid="status-keys"]')).replace(/[^0-9]/g, ''));
  const bubbleGone = () => eventually(async () => (await count('[data-testid="selection-bubble"][data-shown="true"]')) === 0, 'the bubble went');
  // The caret to the end of the line once the editor has the focus back
  // from a button: the selection and its bubble go.
  const toLineEnd = async () => {
    await eventually(() => driver().executeScript(() => document.activeElement?.closest('[data-testid="manuscript-editor"]') !== null),
                     'the editor has the focus');
    // WebKit can take the focus back a moment before it takes keys to the
    // caret; End again is harmless where the first one landed.
    await eventually(async () => {
      await keys(Key.END);
      return driver().executeScript(() => window.getSelection().isCollapsed);
    }, 'the selection collapsed');
    await bubbleGone();
  };
  const selectBack = async (n) => {
    for (let i = 0; i < n; i++) await chord([Key.SHIFT], Key.ARROW_LEFT);
  };
  const save = async (expected) => {
    await chord([Key.CONTROL], 's');
    await eventually(() => readFileSync(pageFile(), 'utf8').includes(expected), `the page's file holds ${expected}`);
  };
  const addPage = async (name) => {
    const before = await rows();
    await clickId('add-page');
    const field = await find('[role="dialog"] input');
    await field.sendKeys(name);
    await click('[role="dialog"] .ui-button-primary');
    return eventually(async () => (await rows()).find((r) => !before.includes(r))?.split(':')[1], `the page "${name}" was added`);
  };

  const dayStep = daySteps((name) => shot(name));

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-daywin-data-'),
      run: tempFolder('vp-e2e-daywin-run-'),
      home: tempFolder('vp-e2e-daywin-home-'),
      tools: tempFolder('vp-e2e-daywin-tools-'),
    };
    shots = dayShots('vp-e2e-daywin-shots-');
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    mkdirSync(join(folders.home.path, 'works'));
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  dayStep('the first start shows the landing screen with no project', async (t) => {
    t.diagnostic(`screenshots in ${shots}`);
    session = await WindowSession.start(env, folders.tools.path);
    await session.passStartScreens();
    assert.equal(await count('[data-testid="project-header"]'), 0);
    assert.equal((await text('[data-testid="landing-new"]')).trim(), '新規プロジェクト');
    await shot('landing');
  });

  dayStep('a new project is named in the page and opens', async () => {
    // What File → New Project sends once its folder dialog is answered.
    await session.emit('new-project-request', join(folders.home.path, 'works'));
    const field = await find('[role="dialog"] input');
    await field.sendKeys('窓の一日');
    await chord([Key.CONTROL], Key.ENTER);
    await eventually(async () => (await count('[data-testid="project-header"]')) > 0 &&
                                   (await text('[data-testid="project-header"]')) === '窓の一日', 'the project opened');
    assert.ok(existsSync(join(project(), 'project.json.vpen')));
    await byId('binder');
    kept.keysAtStart = await keysToday();
    await shot('new-project');
  });

  dayStep('pages are added, one renamed, and reordered by a drag', async () => {
    const second = await addPage('第二話');
    const first = await addPage('新しい話');
    await driver().actions().doubleClick(await find(`${row(first)} [data-testid="row-label"]`)).perform();
    const field = await find(`${row(first)} [data-testid="rename-field"]`);
    await eventually(async () => (await driver().executeScript(() => document.activeElement?.getAttribute('data-testid'))) === 'rename-field',
                     'the rename field has the focus');
    await chord([Key.CONTROL], 'a');
    await keys('第一話');
    await eventually(async () => (await field.getAttribute('value')) === '第一話', 'the new title is typed');
    await keys(Key.ENTER);
    await eventually(async () => (await text(`${row(first)} [data-testid="row-label"]`)) === '第一話', 'the new title shows');
    const from = await find(`${row(first)} [data-testid="row-label"]`);
    const to = await find(`${row(second)} [data-testid="row-label"]`);
    // A hand's drag: pressed, a few pixels to lift, then small steps to the
    // upper half of the other row.
    const a = await from.getRect();
    const b = await to.getRect();
    const start = {x: Math.round(a.x + a.width / 2), y: Math.round(a.y + a.height / 2)};
    const end = {x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2 - 6)};
    let drag = driver().actions().move({x: start.x, y: start.y}).press().move({x: start.x + 6, y: start.y + 6, duration: 50});
    for (let i = 1; i <= 12; i++) {
      drag = drag.move({x: Math.round(start.x + ((end.x - start.x) * i) / 12), y: Math.round(start.y + ((end.y - start.y) * i) / 12), duration: 30});
    }
    await drag.pause(50).release().perform();
    kept.bindId = await bindId();
    const order = await eventually(async () => {
      const screen = await rows();
      const disk = outline(bindOnDisk(project(), kept.bindId));
      const ids = screen.map((r) => r.split(':')[1]);
      return ids.indexOf(first) < ids.indexOf(second) && JSON.stringify(screen) === JSON.stringify(disk) ? screen : null;
    }, 'the dragged page is above the other, on screen and in the bind file');
    Object.assign(kept, {first, second, order});
    assert.equal(records(project())[bindOnDisk(project(), kept.bindId).nodes[first].asset_id].title, '第一話');
    await shot('binder-reordered');
  });

  dayStep('Japanese text with ruby from the dialog, emphasis dots and a pasted notation is saved', async () => {
    await click(`${row(kept.first)} [data-testid="row-label"]`);
    await find(`[data-testid="editor-pane"][data-node-id="${kept.first}"] ${editorCss}`);
    await click(`${editorCss} p.editor-paragraph`);
    await keys('吾輩');
    await selectBack(2);
    const bubble = await find('[data-testid="selection-bubble"][data-shown="true"]');
    await (await bubble.findElement(By.css('[data-testid="tool-ruby"]'))).click();
    await (await find('[role="dialog"] input')).sendKeys('わがはい');
    await chord([Key.CONTROL], Key.ENTER);
    await find(`${editorCss} [data-rt="わがはい"]`);
    await toLineEnd();
    await keys('は猫である。名前はまだ無い。');
    for (let i = 0; i < 'はまだ無い。'.length; i++) await keys(Key.ARROW_LEFT);
    await selectBack(2);
    const emphasis = await find('[data-testid="editor-toolbar"] [data-testid="tool-emphasis"]');
    await eventually(async () => emphasis.isEnabled(), 'the selection enables the emphasis dots');
    await emphasis.click();
    await find(`${editorCss} [data-emphasis]`);
    await toLineEnd();
    // The notation is written in the search field, cut, and pasted into the page.
    await chord([Key.CONTROL], 'f');
    const search = await byId('search-field');
    await search.sendKeys('｜東京《とうきょう》へ行く。');
    await chord([Key.CONTROL], 'a');
    await chord([Key.CONTROL], 'x');
    await eventually(async () => (await search.getAttribute('value')) === '', 'the notation was cut');
    await click(`${editorCss} p.editor-paragraph`);
    await keys(Key.END);
    await chord([Key.CONTROL], 'v');
    await find(`${editorCss} [data-rt="とうきょう"]`);
    assert.match(await paragraphText(), /^吾輩.*は猫である。名前はまだ無い。東京.*へ行く。$/);
    await save('とうきょう');
    const saved = readFileSync(pageFile(), 'utf8');
    for (const expected of ['わがはい', '"emphasis"']) assert.ok(saved.includes(expected), `${expected} is in the page's file`);
    await shot('written');
  });

  dayStep('find and replace changes the page and the saved file', async () => {
    await chord([Key.CONTROL], 'f');
    await (await byId('search-field')).sendKeys('猫');
    await eventually(async () => (await text('[data-testid="search-position"]')) === '1/1', 'one match counted');
    await chord([Key.CONTROL, Key.ALT], 'f');
    const replace = await byId('replace-field');
    await driver().wait(until.elementIsVisible(replace), 5000);
    await replace.sendKeys('虎');
    await shot('search-replace');
    await clickId('replace-all');
    await save('虎');
    assert.ok(!readFileSync(pageFile(), 'utf8').includes('猫'));
    await clickId('search-clear');
  });

  dayStep('a to-do is added in the drawer and stored', async () => {
    await clickId('activity-todo');
    const entry = await byId('project-todos-entry');
    await entry.sendKeys('推敲する');
    await entry.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
    const file = join(project(), 'config', 'todos.json');
    await eventually(() => existsSync(file) && readJson(file).items?.[0]?.text === '推敲する', 'the to-do was stored');
    await shot('todo');
    await clickId('activity-todo');
  });

  dayStep("the activity panel shows today's count moved by the day's typing", async () => {
    await clickId('activity-analytics');
    await eventually(async () => Number((await text('[data-testid="today-keys-value"]')).replace(/[^0-9]/g, '')) > kept.keysAtStart + 20,
                     "today's count grew by the day's keys");
    await shot('activity');
  });

  dayStep('an export plan to Aozora text in Shift_JIS is made and run; another runs on exit', async () => {
    await clickId('activity-convert');
    await byId('export-plans-panel');
    const type = (id, value) => retrying(async () => {
      const field = await byId(id);
      await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
      await field.sendKeys(value);
      await eventually(async () => (await field.getAttribute('value')) === value, `${id} holds ${value}`);
    });
    const choose = (id, value) => retrying(async () => (await byId(id)).findElement(By.css(`option[value="${value}"]`)).click());
    for (const {fields} of dayPlans) {
      await clickId('plan-new');
      await byId('plan-editor');
      await clickId('plan-category-basic');
      await type('plan-name', fields.name);
      if (fields.trigger) await choose('plan-trigger', fields.trigger);
      await clickId('plan-category-output');
      if (fields.fileName) await type('plan-file-name', fields.fileName);
      await choose('plan-format', fields.format);
      await clickId('plan-category-advanced');
      if (fields.encoding) await choose('plan-encoding', fields.encoding);
      await retrying(async () => (await driver().findElement(By.xpath('//div[@role="dialog"]//button[text()="保存"]'))).click());
      await eventually(async () => (await count('[data-testid="plan-editor"]')) === 0, 'the editor closed');
    }
    kept.plans = readJson(join(project(), 'config', 'convert.json')).cards;
    assert.deepEqual(kept.plans.map((c) => c.name), dayPlans.map((p) => p.fields.name));
    await driver().executeScript(() => document.querySelectorAll('[data-testid="toast"] button').forEach((b) => b.click()));
    await eventually(async () => (await count('[data-testid="toast"]')) === 0, 'the notices were dismissed');
    await click(`[data-testid="plan-card"][data-plan-id="${kept.plans[0].id}"] [data-testid="plan-run"]`);
    await eventually(async () => (await count('[data-testid="toast"]')) > 0, 'the run ended');
    assert.equal(await text('[data-testid="toast"]'), '変換が完了しました！');
    const exported = decode(readFileSync(join(project(), 'exports', dayPlans[0].file)), 'CP932');
    assert.ok(exported.includes(dayLine), exported);
    assert.equal(existsSync(join(project(), 'exports', dayPlans[1].file)), false, 'the exit plan ran before the exit');
    await shot('export-run');
  });

  dayStep('closing the window ends the program cleanly, and the exit plan has run', async () => {
    await clickId('activity-binder');
    await byId('binder');
    kept.page = readFileSync(pageFile());
    await Promise.race([driver().close().catch(() => undefined), new Promise((r) => setTimeout(r, 3000))]);
    assert.equal(await session.exited(), '0');
    assert.ok(!existsSync(join(project(), '.lock')), 'the project lock is left behind');
    dayPlans[1].check(readFileSync(join(project(), 'exports', dayPlans[1].file), 'utf8'));
    await session.stop();
  });

  dayStep('the next start reopens the recent project with everything in place', async () => {
    session = await WindowSession.start(env, folders.tools.path);
    await eventually(async () => (await count('[data-testid="project-header"]')) > 0 &&
                                   (await text('[data-testid="project-header"]')) === '窓の一日', 'the recent project opened');
    await find(`[data-testid="editor-pane"][data-node-id="${kept.first}"] ${editorCss} [data-rt="わがはい"]`);
    await find(`${editorCss} [data-rt="とうきょう"]`);
    await find(`${editorCss} [data-emphasis]`);
    assert.deepEqual(await eventually(async () => {
      const screen = await rows();
      return screen.length === kept.order.length ? screen : null;
    }, 'the binder shows its rows'), kept.order);
    assert.deepEqual(outline(bindOnDisk(project(), kept.bindId)), kept.order);
    await shot('reopened');
    assert.deepEqual(readFileSync(pageFile()), kept.page, 'the page is byte-exact');
    await clickId('activity-todo');
    await find('[data-testid="project-todos"] [aria-label="推敲する"]');
    await clickId('activity-todo');
    await clickId('activity-convert');
    for (const plan of kept.plans) {
      assert.ok((await text(`[data-testid="plan-card"][data-plan-id="${plan.id}"]`)).includes(plan.name), `${plan.name} is listed`);
    }
    assert.deepEqual(readJson(join(project(), 'config', 'convert.json')).cards, kept.plans);
    const report = (await session.call('cmd_scan_project_consistency')).ok;
    assert.deepEqual([report.orphans, report.ghosts], [[], []], 'the integrity scan is clean');
    await shot('plans-reopened');
  });
});

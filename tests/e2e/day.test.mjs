// A writer's whole day in Chromium against the loopback backend, with real
// pointer and keyboard events: the landing screen with no project, a new
// project, pages added, renamed and reordered in the binder, Japanese text
// with ruby (from the dialog and from a pasted notation) and emphasis dots,
// find and replace, a picture put into the page, a to-do, today's count in
// the activity panel, an export plan to Aozora text in Shift_JIS run by hand,
// the program ended, and the next start on the same project: everything is
// there on screen and on disk, and the plan set to run on exit has run.
// Every step leaves a screenshot in VP_E2E_SHOTS (default: a folder of its
// own, named in the test's output); VP_DAY_README=1 copies the README's ones
// into docs/screenshots.

import assert from 'node:assert/strict';
import {existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe} from 'node:test';

import {bindOnDisk, drag, outline, rowsOnScreen} from './binder_support.mjs';
import {dayPlans, daySteps, dayShots, eveningPng, keepShot, records as projectRecords} from './day_support.mjs';
import {decode, fillPlanEditor} from './export_support.mjs';
import {readJson, selectChars, Session} from './editor_support.mjs';
import {chooseInPage, eventually, tempFolder} from './support.mjs';

describe("a writer's day in the browser", () => {
  let folders;
  let env;
  let session;
  let shots;
  let step = 0;
  const project = () => join(folders.home.path, 'works', '一日の本');
  // What the day left on disk, read again after the restart.
  const kept = {};

  const page = () => session.page;
  const shot = async (name) => {
    step += 1;
    await page().waitForTimeout(300);
    const file = join(shots, `${String(step).padStart(2, '0')}-${name}.png`);
    await page().screenshot({path: file});
    keepShot(file, name);
  };
  const row = (id) => page().locator(`[data-testid="binder"] [data-testid="binder-row"][data-node-id="${id}"]`);
  const rowByTitle = (title) => page().locator('[data-testid="binder"] [data-testid="binder-row"]', {hasText: title});
  const editor = () => page().locator('[data-testid="manuscript-editor"]');
  const paragraph = () => editor().locator('p.editor-paragraph').first();
  const bindId = async () =>
    (await page().locator('[data-testid="binder"] [data-testid^="dnd-tree-"]').getAttribute('data-testid')).slice('dnd-tree-'.length);
  const records = () => projectRecords(project());
  const nodeRecord = (nodeId, bind) => records()[bind.nodes[nodeId].asset_id];
  const pageFile = (nodeId, bind) => join(project(), nodeRecord(nodeId, bind).path);
  const diskMatchesScreen = async (id) => eventually(async () => {
    const disk = outline(bindOnDisk(project(), id));
    const screen = await rowsOnScreen(page());
    return JSON.stringify(disk) === JSON.stringify(screen) ? screen : null;
  }, 'the binder on screen equals the bind file');
  const keysToday = async () => Number((await page().getByTestId('status-keys').textContent()).replace(/[^0-9]/g, ''));
  const choose = (...names) => chooseInPage(page(), ...names);
  const addPage = async (name) => {
    const before = await rowsOnScreen(page());
    await page().getByTestId('add-page').click();
    await page().locator('[role="dialog"] input').pressSequentially(name);
    await page().locator('[role="dialog"] .ui-button-primary').click();
    return eventually(async () => {
      const now = await rowsOnScreen(page());
      const added = now.find((r) => !before.includes(r));
      return added?.split(':')[1];
    }, `the page "${name}" was added`);
  };
  // Japanese as an input method sends it: a key press per character, the
  // text committed at the end.
  const typeJapanese = async (text) => {
    const cdp = await page().context().newCDPSession(page());
    const key = {key: 'Process', code: 'KeyA', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229};
    for (const _ of text) {
      await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...key});
      await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', ...key});
    }
    await cdp.send('Input.insertText', {text});
    await cdp.detach();
    await eventually(async () => (await session.editorState())?.text.includes(text), 'the typed words reached the editor');
  };
  // The caret to the end of the line: the selection and its bubble go.
  const collapse = async () => {
    await page().keyboard.press('End');
    // Read in one go: the bubble may leave the page between two reads.
    await eventually(() => page().evaluate(() => document.querySelector('[data-testid="selection-bubble"]')?.dataset.shown !== 'true'),
                     'the bubble went');
  };
  const clearToasts = async () => {
    await page().evaluate(() => document.querySelectorAll('[data-testid="toast"] button').forEach((b) => b.click()));
    await eventually(async () => (await page().getByTestId('toast').count()) === 0, 'the notices were dismissed');
  };

  const dayStep = daySteps((name) => shot(name));

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-day-data-'),
      run: tempFolder('vp-e2e-day-run-'),
      home: tempFolder('vp-e2e-day-home-'),
      profile: tempFolder('vp-e2e-day-chromium-'),
    };
    shots = dayShots('vp-e2e-day-shots-');
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    mkdirSync(join(folders.home.path, 'works'));
    mkdirSync(join(folders.home.path, 'pics'));
    writeFileSync(join(folders.home.path, 'pics', '庭.png'), eveningPng());
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  dayStep('the first start shows the landing screen with no project', async (t) => {
    t.diagnostic(`screenshots in ${shots}`);
    session = await Session.start(env, folders.profile.path);
    await page().getByTestId('landing-screen').waitFor();
    assert.equal(await page().getByTestId('project-header').count(), 0);
    assert.equal((await page().getByTestId('landing-new').textContent()).trim(), '新規プロジェクト');
    await session.browser.grantPermissions(['clipboard-read', 'clipboard-write']);
    await shot('landing');
  });

  dayStep('a new project is made through the dialogs and opens', async () => {
    await page().getByTestId('landing-new').click();
    const field = page().getByPlaceholder('プロジェクト名');
    await field.pressSequentially('一日の本');
    await page().keyboard.press('Control+Enter');
    await choose('works');
    await eventually(async () => (await page().getByTestId('project-header').count()) > 0 &&
                                   (await page().getByTestId('project-header').textContent()) === '一日の本', 'the project opened');
    assert.ok(existsSync(join(project(), 'project.json.vpen')));
    assert.ok(existsSync(join(project(), '.lock')), 'the open project is locked');
    await page().getByTestId('binder').waitFor();
    kept.keysAtStart = await keysToday();
    await shot('new-project');
  });

  dayStep('pages are added, one renamed, and reordered by a drag', async () => {
    const second = await addPage('第二話');
    const first = await addPage('新しい話');
    await row(first).getByTestId('row-label').dblclick();
    const field = row(first).getByTestId('rename-field');
    await field.fill('第一話');
    await field.press('Enter');
    await eventually(async () => (await row(first).getByTestId('row-label').textContent()) === '第一話', 'the new title shows');
    await shot('binder-added');
    // Over the upper half of the other page, at the same depth.
    await drag(page(), row(first).getByTestId('row-label'), row(second).getByTestId('row-label'), {dy: -6});
    const id = await bindId();
    await eventually(async () => {
      const rows = (await rowsOnScreen(page())).map((r) => r.split(':')[1]);
      return rows.indexOf(first) >= 0 && rows.indexOf(first) < rows.indexOf(second);
    }, 'the dragged page is above the other');
    const order = await diskMatchesScreen(id);
    const bind = bindOnDisk(project(), id);
    assert.equal(nodeRecord(first, bind).title, '第一話');
    assert.equal(nodeRecord(second, bind).title, '第二話');
    Object.assign(kept, {bindId: id, order, first, second});
    await shot('binder-reordered');
  });

  dayStep('Japanese text with ruby from the dialog, a pasted notation and emphasis dots is saved', async () => {
    await row(kept.first).getByTestId('row-label').click();
    await page().locator(`[data-testid="editor-pane"][data-node-id="${kept.first}"] [data-testid="manuscript-editor"]`).waitFor();
    await paragraph().click();
    await typeJapanese('吾輩は猫である。名前はまだ無い。');
    // Presses reach the core in batches, half a second after the last.
    await eventually(async () => await keysToday() >= kept.keysAtStart + 16, "every key press counts in today's keys");
    await selectChars(page(), paragraph(), 0, 2);
    const bubble = page().getByTestId('selection-bubble');
    await eventually(async () => (await bubble.getAttribute('data-shown')) === 'true', 'the bubble appeared');
    await bubble.getByTestId('tool-ruby').click();
    const dialog = page().getByRole('dialog');
    await dialog.locator('input').pressSequentially('わがはい');
    await shot('ruby-dialog');
    await dialog.locator('input').press('Control+Enter');
    await editor().locator('[data-rt="わがはい"]').waitFor();
    await collapse();
    await selectChars(page(), paragraph(), 8, 10);
    const emphasis = page().getByTestId('editor-toolbar').getByTestId('tool-emphasis');
    await eventually(async () => !(await emphasis.isDisabled()), 'the selection enables the emphasis dots');
    await emphasis.click();
    await editor().locator('[data-emphasis]', {hasText: '名前'}).waitFor();
    await collapse();
    await page().evaluate(() => navigator.clipboard.writeText('｜東京《とうきょう》へ行く。'));
    await page().keyboard.press('Control+v');
    await editor().locator('[data-rt="とうきょう"]').waitFor();
    assert.equal(await paragraph().evaluate((p) => [...p.childNodes].map((n) => n.querySelector?.('rt') ? n.firstChild.textContent : n.textContent).join('')),
                 '吾輩は猫である。名前はまだ無い。東京へ行く。');
    // The editor's own timer may have written it already.
    await session.saveByShortcut();
    const saved = readFileSync(pageFile(kept.first, bindOnDisk(project(), kept.bindId)), 'utf8');
    for (const expected of ['わがはい', 'とうきょう', '"emphasis"']) assert.ok(saved.includes(expected), `${expected} is in the page's file`);
    await shot('written');
  });

  dayStep('find and replace changes the page and the saved file', async () => {
    await paragraph().click();
    await page().keyboard.press('Control+f');
    await page().keyboard.type('猫');
    await eventually(async () => (await page().getByTestId('search-position').textContent()) === '1/1', 'one match counted');
    await page().keyboard.press('Control+Alt+f');
    const replace = page().getByTestId('replace-field');
    await eventually(async () => replace.evaluate((el) => el === document.activeElement), 'the replace field has the focus');
    await page().keyboard.type('虎');
    await shot('search-replace');
    await page().getByTestId('replace-all').click();
    await eventually(async () => (await paragraph().textContent()).includes('は虎である'), 'the match was replaced');
    await page().getByTestId('search-clear').click();
    await session.saveByShortcut();
    const saved = readFileSync(pageFile(kept.first, bindOnDisk(project(), kept.bindId)), 'utf8');
    assert.ok(saved.includes('虎') && !saved.includes('猫'), 'the file holds the replacement only');
  });

  dayStep('a picture chosen from a file is added and put into the page', async () => {
    await paragraph().click();
    await page().keyboard.press('End');
    await page().getByTestId('editor-toolbar').getByTestId('tool-image').click();
    await page().getByTestId('asset-picker').waitFor();
    await page().getByTestId('picker-choose-file').click();
    await choose('pics', '庭.png');
    await eventually(async () => (await page().getByTestId('picker-title').inputValue()) === '庭', 'the title took the file name');
    await shot('picture-picker');
    await page().getByTestId('picker-add-file').click();
    await page().getByTestId('asset-picker').waitFor({state: 'detached'});
    const picture = await eventually(() => Object.values(records()).find((r) => r.asset_type === 'image'), 'the picture was registered');
    const img = editor().locator('img').first();
    await img.waitFor();
    await eventually(async () => img.evaluate((i) => i.complete && i.naturalWidth === 240), 'the picture shows in the page');
    await session.saveByShortcut();
    const saved = readFileSync(pageFile(kept.first, bindOnDisk(project(), kept.bindId)), 'utf8');
    assert.ok(saved.includes(picture.id), "the page's file names the picture");
    kept.picture = picture.id;
    await shot('picture-in-page');
    // A picture outside the project is shown only while the program runs
    // that picked it: the writer copies it into the project.
    await page().getByTestId('activity-assets').click();
    const row = page().getByTestId(`asset-row-${picture.id}`);
    await row.getByTestId('asset-internalize').click();
    await eventually(() => records()[picture.id].source === 'relative', 'the picture was copied into the project');
    assert.deepEqual(readFileSync(join(project(), records()[picture.id].path)), eveningPng());
    await shot('picture-copied');
    await page().getByTestId('activity-binder').click();
    await page().getByTestId('binder').waitFor();
  });

  dayStep('a to-do is added in the drawer and stored', async () => {
    await page().getByTestId('activity-todo').click();
    const entry = page().getByTestId('project-todos-entry');
    await entry.pressSequentially('推敲する');
    await entry.press('Control+Enter');
    const file = join(project(), 'config', 'todos.json');
    await eventually(() => existsSync(file) && readJson(file).items?.[0]?.text === '推敲する', 'the to-do was stored');
    await shot('todo');
    await page().getByTestId('activity-todo').click();
    await page().getByTestId('todo-drawer').waitFor({state: 'detached'});
  });

  dayStep("the activity panel shows today's count moved by the day's typing", async () => {
    await page().getByTestId('activity-analytics').click();
    const value = page().getByTestId('today-keys-value');
    await eventually(async () => Number((await value.textContent()).replace(/[^0-9]/g, '')) > kept.keysAtStart,
                     "today's count grew");
    await shot('activity');
  });

  dayStep('an export plan to Aozora text in Shift_JIS is made and run; another runs on exit', async () => {
    await page().getByTestId('activity-convert').click();
    await page().getByTestId('export-plans-panel').waitFor();
    for (const plan of dayPlans) {
      await page().getByTestId('plan-new').click();
      await fillPlanEditor(page(), plan.fields);
      if (plan.fields.trigger === undefined) await shot('plan-editor');
      await page().getByRole('button', {name: '保存'}).click();
      await page().getByTestId('plan-editor').waitFor({state: 'detached'});
    }
    const [manual, onExit] = dayPlans;
    const stored = readJson(join(project(), 'config', 'convert.json')).cards;
    await shot('export-plans');
    const card = page().locator(`[data-testid="plan-card"][data-plan-id="${stored.find((c) => c.name === manual.fields.name).id}"]`);
    await clearToasts();
    await card.getByTestId('plan-run').click();
    await page().getByTestId('toast').filter({hasText: '変換が完了しました！'}).waitFor();
    manual.check(decode(readFileSync(join(project(), 'exports', manual.file)), 'CP932'));
    assert.equal(existsSync(join(project(), 'exports', onExit.file)), false, 'the exit plan ran before the exit');
    assert.deepEqual(stored.map((c) => c.name), dayPlans.map((p) => p.fields.name));
    kept.plans = stored;
    await shot('export-run');
  });

  dayStep('the program ends cleanly, and the exit plan has run', async () => {
    await page().getByTestId('activity-binder').click();
    await page().getByTestId('binder').waitFor();
    kept.page = readFileSync(pageFile(kept.first, bindOnDisk(project(), kept.bindId)));
    session.program.child.kill('SIGTERM');
    assert.equal(await session.program.exited, 0);
    assert.ok(!existsSync(join(project(), '.lock')), 'the project lock is left behind');
    dayPlans[1].check(readFileSync(join(project(), 'exports', dayPlans[1].file), 'utf8'));
    await session.stop();
  });

  dayStep('the next start reopens the recent project with everything in place', async () => {
    session = await Session.start(env, folders.profile.path, {welcomed: true});
    const [recent] = await session.call('get_recent_projects');
    assert.equal(recent.path, project());
    await eventually(async () => (await page().getByTestId('project-header').count()) > 0 &&
                                   (await page().getByTestId('project-header').textContent()) === '一日の本', 'the recent project opened');
    await page().locator(`[data-testid="editor-pane"][data-node-id="${kept.first}"] [data-testid="manuscript-editor"]`).waitFor();
    assert.deepEqual(await diskMatchesScreen(kept.bindId), kept.order, 'the binder order');
    assert.equal(await rowByTitle('第一話').getAttribute('data-node-id'), kept.first);
    await editor().locator('[data-rt="わがはい"]').waitFor();
    await editor().locator('[data-rt="とうきょう"]').waitFor();
    await editor().locator('[data-emphasis]', {hasText: '名前'}).waitFor();
    await eventually(async () => editor().locator('img').first().evaluate((i) => i.complete && i.naturalWidth === 240), 'the picture shows');
    assert.equal(await session.saveByShortcut(), false, 'the reopened page differs from its file');
    assert.deepEqual(readFileSync(pageFile(kept.first, bindOnDisk(project(), kept.bindId))), kept.page, 'the page is byte-exact');
    await shot('reopened');

    await page().getByTestId('activity-todo').click();
    await page().getByTestId('project-todos').getByRole('textbox', {name: '推敲する'}).waitFor();
    await page().getByTestId('activity-todo').click();
    await page().getByTestId('activity-assets').click();
    await page().getByTestId(`asset-row-${kept.picture}`).waitFor();
    await shot('assets-reopened');
    await page().getByTestId('activity-convert').click();
    for (const plan of kept.plans) {
      const card = page().locator(`[data-testid="plan-card"][data-plan-id="${plan.id}"]`);
      assert.ok((await card.innerText()).includes(plan.name), `the plan ${plan.name} is listed`);
    }
    assert.deepEqual(readJson(join(project(), 'config', 'convert.json')).cards, kept.plans);
    const report = await session.call('cmd_scan_project_consistency');
    assert.deepEqual([report.orphans, report.ghosts], [[], []], 'the integrity scan is clean');
    await shot('plans-reopened');
  });
});

// The export plans panel in Chromium against the loopback backend, driven as
// a writer drives it: a plan for each format is created, edited and run by
// hand, and its file read back in its encoding; an "on_save" plan writes
// after a typed change and joins the export history; an "on_exit" plan
// writes when the program ends.

import assert from 'node:assert/strict';
import {existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {readJson, Session, textNodes} from './editor_support.mjs';
import {bookProject, checkStoredPlans, decode, fillPlanEditor, formats, readExport} from './export_support.mjs';
import {eventually, tempFolder} from './support.mjs';

const shots = process.env.VP_E2E_SHOTS ?? null;


describe('the export plans panel', () => {
  let folders;
  let env;
  let project;
  let session;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-export-data-'),
      run: tempFolder('vp-e2e-export-run-'),
      projects: tempFolder('vp-e2e-export-projects-'),
      profile: tempFolder('vp-e2e-export-chromium-'),
      home: tempFolder('vp-e2e-export-home-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    project = bookProject(folders.projects.path, env);
    session = await Session.start(env, folders.profile.path);
    await session.openProject(project, textNodes(project)[0].nodeId);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  const page = () => session.page;
  const shot = async (name) => {
    if (shots) await page().screenshot({path: join(shots, `${name}.png`)});
  };
  const exported = (name) => join(project, 'exports', name);
  const openPanel = async () => {
    await page().getByTestId('activity-convert').click();
    await page().getByTestId('export-plans-panel').waitFor();
  };
  const card = (name) => page().getByTestId('plan-card').filter({hasText: name});
  const lastToast = () => page().getByTestId('toast').last();

  const fillEditor = (fields) => fillPlanEditor(page(), fields);
  const confirm = async () => {
    await page().getByRole('button', {name: /^(保存|Save)$/}).click();
    await page().getByTestId('plan-editor').waitFor({state: 'detached'});
  };
  // At most three notices show at once: the old ones are dismissed first.
  const clearToasts = async () => {
    await page().evaluate(() => document.querySelectorAll('[data-testid="toast"] button').forEach((b) => b.click()));
    await eventually(async () => (await page().getByTestId('toast').count()) === 0, 'the notices were dismissed');
  };
  const runPlan = async (name) => {
    await clearToasts();
    await card(name).getByTestId('plan-run').click();
    await page().getByTestId('toast').first().waitFor();
    return lastToast().innerText();
  };

  test('the editor refuses what cannot be saved, in its own words', async () => {
    await openPanel();
    await page().getByTestId('plans-empty').waitFor();
    await shot('export-empty');
    await page().getByTestId('plan-new').click();
    await page().getByRole('button', {name: /^(保存|Save)$/}).click();
    assert.equal(await page().getByTestId('plan-error').innerText(), 'プラン名を入力してください。');
    await fillEditor({name: '危ない', fileName: '../外'});
    await page().getByRole('button', {name: /^(保存|Save)$/}).click();
    assert.equal(await page().getByTestId('plan-error').innerText(), 'ファイル名にフォルダの区切りや「..」は使えません。');
    await shot('export-editor-refusal');
    await page().keyboard.press('Escape');
    await page().getByTestId('plan-editor').waitFor({state: 'detached'});
    const file = join(project, 'config', 'convert.json');
    assert.equal(existsSync(file) ? readJson(file).cards.length : 0, 0, 'a refused plan was stored');
  });

  test('a plan per format is created, edited and run by hand', async () => {
    await openPanel();
    for (const plan of formats) {
      await page().getByTestId('plan-new').click();
      await fillEditor({name: `  ${plan.name}（仮）  `, format: plan.edit.format});
      await clearToasts();
      await confirm();
      assert.equal(await lastToast().innerText(), 'プラン設定を保存しました。');
      await card(`${plan.name}（仮）`).getByTestId('plan-edit').click();
      await fillEditor({...plan.edit, name: plan.name});
      await confirm();
      const text = await runPlan(plan.name);
      assert.equal(text, '変換が完了しました！');
      plan.check(readExport(project, plan));
    }
    await shot('export-plans');
    checkStoredPlans(project);
    // A plan turned off the notes writes the body alone.
    await card('青空用').getByTestId('plan-edit').click();
    await fillEditor({notes: false});
    await confirm();
    assert.match(await card('青空用').getByTestId('plan-details').innerText(), /注記記法を使用する: OFF/);
    await runPlan('青空用');
    assert.ok(!decode(readFileSync(exported('青空用.txt')), 'CP932').includes('【テキスト中に現れる記号について】'));
  });

  test('a server plan is kept but not run', async () => {
    await openPanel();
    await page().getByTestId('plan-new').click();
    await fillEditor({name: 'クラウド'});
    await page().getByTestId('plan-category-output').click();
    await page().getByTestId('plan-target').selectOption('server');
    await confirm();
    assert.equal(await runPlan('クラウド'), 'サーバー保存は現在未実装です。将来のアップデートで利用可能になります。');
    await card('クラウド').getByTestId('plan-delete').click();
    assert.match(await page().getByTestId('page-dialog').innerText(), /プラン「クラウド」を削除しますか？/);
    await shot('export-delete-confirm');
    await page().getByTestId('page-dialog-ok').click();
    await eventually(async () => (await card('クラウド').count()) === 0, 'the server plan was deleted');
  });

  test('an on_save plan writes after a typed change and joins the history', async () => {
    await openPanel();
    await page().getByTestId('plan-new').click();
    await fillEditor({name: '保存時', trigger: 'on_save', fileName: 'on-save', format: 'txt'});
    await confirm();
    assert.equal(existsSync(exported('on-save.txt')), false);
    await page().getByTestId('activity-binder').click();
    await session.editorShows();
    const paragraph = page().locator('[data-testid="manuscript-editor"] p.editor-paragraph').filter({hasText: /吾輩/}).first();
    await paragraph.click();
    await page().keyboard.press('End');
    await page().keyboard.type('ニャー');
    // On a slow machine the editor's own hand-over may save the change
    // before the shortcut does; either save runs the plan.
    await session.saveByShortcut();
    await eventually(() => existsSync(exported('on-save.txt')) && readFileSync(exported('on-save.txt'), 'utf8').includes('ニャー'),
        'the on_save plan wrote the typed text');
    const projectId = readJson(join(project, 'project.json.vpen')).id;
    const stats = await eventually(async () => {
      const s = await session.call('get_wr_export_stats', {projectId, fromMs: 0, toMs: Date.now() + 60000});
      return JSON.stringify(s).match(/"trigger_on_save_count":\s*[1-9]/) ? s : null;
    }, 'the on_save export was recorded');
    assert.ok(JSON.stringify(stats).match(/"trigger_manual_count":\s*[1-9]/), JSON.stringify(stats));
  });

  test('a received plan writing outside the project waits for an approval on this computer', async () => {
    const out = join(folders.home.path, 'out');
    mkdirSync(out);
    const file = join(project, 'config', 'convert.json');
    const settings = readJson(file);
    settings.cards.push({id: 'received', name: '受け取った', format: 'txt', target: 'local', trigger: 'manual',
                         options: {localPath: out, encoding: 'utf-8'}});
    writeFileSync(file, JSON.stringify(settings));
    await page().getByTestId('activity-binder').click();
    await openPanel();
    await card('受け取った').getByTestId('plan-folder-unapproved').waitFor();
    assert.match(await card('受け取った').innerText(), /このコンピューターで許可されていないフォルダです/);
    await shot('export-folder-unapproved');
    await card('受け取った').getByTestId('plan-approve').click();
    await page().getByTestId('chooser').waitFor();
    await page().getByTestId('chooser-entry-out').click();
    await page().getByRole('dialog').getByRole('button', {name: /Choose|選択/}).last().click();
    await eventually(async () => (await card('受け取った').getByTestId('plan-folder-unapproved').count()) === 0,
        'the folder was approved');
    assert.equal(await session.call('cmd_is_export_folder_approved', {projectPath: project, folder: out}), true);
  });

  test('an on_exit plan writes when the program ends', async () => {
    await openPanel();
    await page().getByTestId('plan-new').click();
    await fillEditor({name: '終了時', trigger: 'on_exit', fileName: 'on-exit', format: 'aozora', encoding: 'shift_jis'});
    await confirm();
    await shot('export-automatic-plans');
    assert.equal(existsSync(exported('on-exit.txt')), false);
    session.program.child.kill('SIGTERM');
    assert.equal(await session.program.exited, 0);
    const text = decode(readFileSync(exported('on-exit.txt')), 'CP932');
    assert.match(text, /吾輩《わがはい》は猫である。ニャー/);
  });
});

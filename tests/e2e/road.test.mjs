// The project road in Chromium against the loopback backend of the program
// itself, with the application data, the runtime folder and the home folder
// in temporary folders: the landing screen in both languages, a new project
// made through the page's dialogs, opening through the open dialog and from
// the recent list, the sample project, an older project, a damaged one, one
// locked by another program, one of a newer format and one whose lock file
// links outside (each refusal said on the landing screen in both languages),
// and the exit with a project open. Every flow
// leaves a screenshot in VP_E2E_SHOTS (default: build/e2e-shots).

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {appProgram, buildDir, chromiumArgs, eventually, holdLock, root, startServing, tempFolder, uiRequire} from './support.mjs';

const {chromium} = uiRequire('playwright-core');

const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');
mkdirSync(shots, {recursive: true});

describe('the project road against the loopback backend', () => {
  let folders;
  let program;
  let address;
  let browser;
  let page;

  const appData = () => join(folders.data.path, 'com.virako.pennwick');
  const log = () => readFileSync(join(appData(), 'logs', 'virako-pennwick.current.log'), 'utf8');
  const works = (...parts) => join(folders.home.path, 'works', ...parts);
  const shot = async (name) => {
    await page.waitForTimeout(400);
    await page.screenshot({path: join(shots, `${name}.png`)});
  };
  const call = async (name, args = {}) => {
    const response = await fetch(`http://127.0.0.1:${address.port}/ipc/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: {Authorization: `Bearer ${address.token}`, 'Content-Type': 'application/json'},
      body: JSON.stringify(args),
    });
    assert.equal(response.status, 200, await response.clone().text());
    return response.json();
  };
  // What the core's native menu sends; in a browser there is no menu, so the
  // test sends the same event through the bridge.
  const menuEvent = async (name, payload) => {
    const response = await fetch(`http://127.0.0.1:${address.port}/emit/${name}`, {
      method: 'POST',
      headers: {Authorization: `Bearer ${address.token}`, 'Content-Type': 'application/json'},
      body: JSON.stringify(payload ?? null),
    });
    assert.ok(response.ok, await response.clone().text());
  };
  // A project folder of the current format (or `version`) named `name`, made
  // with the program's own fixture tool.
  const makeProject = (name, version = '0.1.0') => {
    execFileSync(appProgram, ['fixture', '-o', works(name), '-v', version], {
      env: {...process.env, XDG_DATA_HOME: folders.data.path, HOME: folders.home.path},
    });
    const file = works(name, 'project.json.vpen');
    writeFileSync(file, JSON.stringify({...JSON.parse(readFileSync(file, 'utf8')), name}, null, 2));
  };
  // The landing screen says why the last project stayed closed.
  const refusedWith = async (kind, text) => {
    await eventually(async () => (await page.getByTestId('load-refusal').count()) > 0 &&
                                   (await page.getByTestId('load-refusal').getAttribute('data-kind')) === kind,
                     `the ${kind} refusal shown`);
    await eventually(async () => text.test(await page.getByTestId('load-refusal-text').textContent()),
                     `the ${kind} refusal says ${text}`);
    assert.equal(await page.getByTestId('landing-screen').count(), 1);
  };
  const title = () => call('plugin:window|title', {label: 'main'});
  const header = () => page.getByTestId('project-header').textContent();
  const opened = async (name) => {
    await eventually(async () => (await page.getByTestId('project-header').count()) > 0 &&
                                   (await header()) === name, `${name} opened`);
    await eventually(async () => (await title()) === `Virako Pennwick ${name}`, `the title names ${name}`);
  };
  // Walks the chooser from the home folder down the given names and picks the last.
  const choose = async (...names) => {
    await page.getByTestId('chooser').waitFor();
    for (const name of names.slice(0, -1)) {
      await page.getByTestId(`chooser-entry-${name}`).dblclick();
      await eventually(async () => (await page.getByTestId('chooser-path').textContent()).endsWith(`/${name}`),
                       `the chooser shows ${name}`);
    }
    await page.getByTestId(`chooser-entry-${names.at(-1)}`).click();
    await shot(`road-chooser-${names.at(-1)}`);
    await page.getByRole('dialog').getByRole('button', {name: /Choose|選択/}).last().click();
  };

  async function start(fresh) {
    if (fresh) {
      // A later start keeps the settings and the agreement but not the recent list.
      const data = tempFolder('vp-e2e-road-data-');
      mkdirSync(join(data.path, 'com.virako.pennwick'), {recursive: true});
      for (const name of ['settings.json', '.legal.json']) {
        copyFileSync(join(appData(), name), join(data.path, 'com.virako.pennwick', name));
      }
      folders.data.remove();
      folders.data = data;
    }
    program = startServing(appProgram, [], {
      XDG_DATA_HOME: folders.data.path,
      XDG_RUNTIME_DIR: folders.run.path,
      HOME: folders.home.path,
    });
    address = await program.address;
    page = await browser.newPage();
    await page.goto(address.url);
  }

  async function stop() {
    await page?.close();
    await program?.stop();
  }

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-road-data-'),
      run: tempFolder('vp-e2e-road-run-'),
      home: tempFolder('vp-e2e-road-home-'),
      profile: tempFolder('vp-e2e-road-chromium-'),
    };
    mkdirSync(works(), {recursive: true});
    browser = await chromium.launchPersistentContext(folders.profile.path, {
      executablePath: '/usr/bin/chromium',
      args: chromiumArgs,
      viewport: {width: 1200, height: 760},
    });
    await start(false);
  });

  after(async () => {
    await stop();
    await browser?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('the landing screen greets in Japanese, then in English', async () => {
    await page.getByTestId('language-select').waitFor();
    await page.getByTestId('language-next').click();
    await page.getByTestId('skin-next').click();
    await page.getByTestId('accept-terms').check();
    await page.getByTestId('accept-privacy').check();
    await page.getByTestId('legal-confirm').click();

    await page.getByTestId('landing-screen').waitFor();
    assert.equal(await page.getByTestId('landing-open').textContent(), ' プロジェクトを開く');
    assert.equal(await page.getByTestId('landing-new').textContent(), ' 新規プロジェクト');
    assert.equal(await page.getByTestId('landing-sample').textContent(), ' サンプルプロジェクト');
    const before = await page.getByTestId('landing-tagline').getAttribute('data-arrangement');
    await eventually(async () => (await page.getByTestId('landing-tagline').getAttribute('data-arrangement')) !== before,
                     'the tagline changes its arrangement', 5000);
    await page.waitForTimeout(1400);
    await shot('road-landing-ja');
    // The README's picture of the landing screen is taken again only when asked
    // for (VP_DAY_README=1), so that a test run leaves the tree as it was.
    if (process.env.VP_DAY_README === '1') {
      mkdirSync(join(root, 'docs', 'screenshots'), {recursive: true});
      await page.screenshot({path: join(root, 'docs', 'screenshots', 'landing.png')});
    }

    await page.keyboard.press('Control+,');
    await page.getByTestId('settings-language-en').click();
    await page.getByTestId('settings-save').click();
    await page.getByTestId('settings-close').click();
    await page.getByTestId('landing-screen').waitFor();
    assert.equal(await page.getByTestId('landing-open').textContent(), ' Open Project');
    assert.equal(await page.getByTestId('landing-new').textContent(), ' New Project');
    await page.waitForTimeout(1400);
    await shot('road-landing-en');
  });

  test('a new project "小説" is made through the dialogs and opens', async () => {
    await page.getByTestId('landing-new').click();
    const field = page.getByPlaceholder('Project Name');
    await field.waitFor();
    await field.pressSequentially('小説');
    await shot('road-new-name');
    await page.keyboard.press('Control+Enter');
    await choose('works');
    await opened('小説');
    assert.ok(existsSync(works('小説', 'project.json.vpen')));
    assert.ok(existsSync(works('小説', '.lock')), 'the open project is locked');
    const recent = await call('get_recent_projects');
    assert.equal(recent[0].path, works('小説'));
    assert.equal(recent[0].name, '小説');
    await shot('road-new-opened');
  });

  test('another project opens from the recent list and the title and list follow', async () => {
    makeProject('既存');
    await call('add_to_recent', {name: '既存', path: works('既存')});
    await menuEvent('load-project', works('既存'));
    await opened('既存');
    assert.ok(!existsSync(works('小説', '.lock')), 'the previous project keeps no lock');
    const recent = await call('get_recent_projects');
    assert.deepEqual(recent.slice(0, 2).map((r) => r.name), ['既存', '小説']);
    await shot('road-recent-opened');
  });

  test('the sample project opens', async () => {
    await menuEvent('load-sample-project');
    await eventually(async () => (await page.getByTestId('project-header').count()) > 0 &&
                                   !['既存', '小説', ''].includes(await header()), 'the sample opened');
    const name = await header();
    assert.equal(await title(), `Virako Pennwick ${name}`);
    const recent = await call('get_recent_projects');
    assert.ok(!recent.some((r) => r.name === name), 'the sample is no recent project');
    await shot('road-sample-opened');
  });

  test('a project opens through the open dialog after a fresh start', async () => {
    await stop();
    await start(true);
    await page.getByTestId('landing-screen').waitFor();
    await page.getByTestId('landing-open').click();
    await choose('works', '既存', 'project.json.vpen');
    await opened('既存');
    await shot('road-open-dialog-opened');
  });

  test('an older project is brought to the current format with a backup and opens', async () => {
    makeProject('古い', '0.0.9');
    await menuEvent('load-project', works('古い'));
    await opened('古い');
    const version = JSON.parse(readFileSync(works('古い', 'project.json.vpen'), 'utf8')).version;
    assert.equal(version, '0.1.0');
    assert.ok(existsSync(works('古い.bak')), 'no backup beside the project');
    assert.ok(readdirSync(works('古い.bak')).length > 0);
    await shot('road-older-opened');
  });

  test('a damaged project shows the repair dialog, is repaired and opens', async () => {
    makeProject('傷');
    writeFileSync(works('傷', 'project.json.vpen'), '{ "version": ');
    await menuEvent('load-project', works('傷'));
    await page.getByTestId('repair-dialog').waitFor();
    assert.match(await page.getByTestId('repair-idle').textContent(), /1 issue/);
    await shot('road-repair-found');
    await page.getByTestId('repair-run').click();
    await page.getByTestId('repair-success').waitFor();
    assert.equal(await page.getByTestId('repair-title').textContent(), 'Repair Complete');
    await shot('road-repair-done');
    await page.getByTestId('repair-reload').click();
    await opened('傷');
    assert.ok(readdirSync(works('傷')).some((name) => name.startsWith('project.json.vpen.broken-')));
  });

  // The check before the open leaves the asset records to the open
  // project's reading of them. A record that fails that reading brings the
  // repair dialog and the project back to closed before anything is written;
  // one the reading passes over is found once the binder shows, named there
  // and led to the same repair.
  for (const [name, text, found] of [
    ['a cut-off record', null, 'the repair dialog'],
    ['a record without its id', '{"title": "迷子"}', 'the binder'],
  ]) {
    test(`a damaged asset record alone, ${name}, is found in ${found}, set aside and the project opens`, async () => {
      const project = name === 'a cut-off record' ? '記録傷' : '記録迷子';
      makeProject(project);
      const record = works(project, 'AssetMetadata', 'fixture-asset-001.json');
      const damaged = text ?? readFileSync(record, 'utf8').slice(0, 40);
      writeFileSync(record, damaged);
      await menuEvent('load-project', works(project));
      if (text !== null) {
        await page.getByTestId('binder-damaged').waitFor();
        assert.equal(await page.getByTestId('binder-damaged-files').textContent(), 'AssetMetadata/fixture-asset-001.json');
        await page.getByTestId('binder-damaged-repair').click();
      }
      await page.getByTestId('repair-dialog').waitFor();
      assert.match(await page.getByTestId('repair-results').textContent(), /fixture-asset-001\.json/);
      assert.equal(readFileSync(record, 'utf8'), damaged, 'the damaged record was written before the repair');
      assert.equal(await page.getByTestId('project-header').count(), 0);
      await shot(`road-record-repair-${project}`);
      await page.getByTestId('repair-run').click();
      await page.getByTestId('repair-success').waitFor();
      await page.getByTestId('repair-reload').click();
      await opened(project);
      const kept = readdirSync(works(project, 'AssetMetadata')).find((file) => file.startsWith('fixture-asset-001.json.broken-'));
      assert.ok(kept, 'the damaged record is not set aside');
      assert.equal(readFileSync(works(project, 'AssetMetadata', kept), 'utf8'), damaged);
    });
  }

  test('a project locked by another program stays closed with its lock untouched', async () => {
    makeProject('貸出中');
    // Another running program holds the folder's lock.
    const release = await holdLock(works('貸出中', '.lock'));
    try {
      writeFileSync(works('貸出中', '.lock'), 'held by the other program');
      await menuEvent('load-project', works('貸出中'));
      await eventually(() => /Critical failure during project load: .*lock/i.test(log()), 'the lock refusal logged');
      await page.getByTestId('landing-screen').waitFor();
      assert.equal(await page.getByTestId('project-header').count(), 0);
      assert.equal(readFileSync(works('貸出中', '.lock'), 'utf8'), 'held by the other program');
      assert.equal(await call('get_fsm_state', {fsmId: 'project_io'}), 'Closed');
      await refusedWith('in_use', /open in another window/);
      await shot('road-locked-refused');
    } finally {
      release();
    }
  });

  test('a project of a newer format and one whose .lock links outside stay closed and say why', async () => {
    makeProject('新しい', '0.2.0');
    const stored = readFileSync(works('新しい', 'project.json.vpen'), 'utf8');
    await menuEvent('load-project', works('新しい'));
    await refusedWith('newer', /newer Virako Pennwick \(format 0\.2\.0\)/);
    assert.equal(readFileSync(works('新しい', 'project.json.vpen'), 'utf8'), stored);
    await shot('road-newer-refused-en');

    makeProject('外へ');
    const outside = join(folders.home.path, 'outside.txt');
    writeFileSync(outside, 'not the project\'s');
    symlinkSync(outside, works('外へ', '.lock'));
    await menuEvent('load-project', works('外へ'));
    await refusedWith('lock_not_file', /“\.lock” is a link or a special file/);
    assert.equal(readFileSync(outside, 'utf8'), 'not the project\'s');
    assert.equal(await call('get_fsm_state', {fsmId: 'project_io'}), 'Closed');

    // The same notice in Japanese, and the landing screen still opens projects.
    await page.keyboard.press('Control+,');
    await page.getByTestId('settings-language-ja').click();
    await page.getByTestId('settings-save').click();
    await page.getByTestId('settings-close').click();
    await refusedWith('lock_not_file', /「\.lock」がリンクか特別なファイル/);
    await shot('road-lock-link-refused-ja');
    await menuEvent('load-project', works('新しい'));
    await refusedWith('newer', /新しい版のVirako Pennwickで保存されています（形式 0\.2\.0）/);
    await shot('road-newer-refused-ja');
    await page.getByTestId('load-refusal-dismiss').click();
    assert.equal(await page.getByTestId('load-refusal').count(), 0);
    await menuEvent('load-project', works('既存'));
    await opened('既存');
  });

  test('SIGTERM with a project open saves through the page and leaves no lock', async () => {
    // A run of its own, so that its log is that of a clean open and close.
    await stop();
    await start(true);
    await page.getByTestId('landing-open').click();
    await choose('works', '小説', 'project.json.vpen');
    await opened('小説');
    program.child.kill('SIGTERM');
    assert.equal(await program.exited, 0);
    const lines = log();
    let at = 0;
    for (const line of ['[Exit] Requesting frontend auto-save...', '[Exit] Frontend auto-save completed',
                        '[Exit] All clear. Exiting process.']) {
      const found = lines.indexOf(line, at);
      assert.ok(found >= 0, `the log lacks "${line}" after position ${at}`);
      at = found;
    }
    assert.ok(!existsSync(works('小説', '.lock')), 'the project lock is left behind');
    const errors = lines.split('\n').filter((line) => /^\[[^\]]*\] \[(CORE|VIEW)\] \[ERR\d{3}\]/.test(line));
    assert.deepEqual(errors, [], 'the log of a clean open-and-close holds no error line');
  });
});

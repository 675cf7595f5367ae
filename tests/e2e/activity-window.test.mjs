// The writer's activity in the real window (WebKitGTK under Xvfb, driven
// through WebKitWebDriver): typing into a chapter moves the status bar's
// count, and over a known year end of two projects the history shows this
// project's own sum of its keys, drills into a year and comes back.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, readJson, textNodes} from './editor_support.mjs';
import {buildDir, eventually, launchWindow, tempFolder, uiRequire} from './support.mjs';

const {By, until} = uiRequire('selenium-webdriver');

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? null;

describe('activity in the real window', {skip}, () => {
  let folders;
  let launched;
  let driver;
  let project;
  let minutes;

  const find = (id) => driver.wait(until.elementLocated(By.css(`[data-testid="${id}"]`)), 20000);
  const click = async (id) => (await find(id)).click();
  const text = async (id) => (await find(id)).getText();
  const number = async (id) => Number((await text(id)).replace(/[^0-9]/g, ''));
  const shell = async (name, args = {}) => {
    const reply = await driver.executeAsyncScript(
        (n, a, done) => window.__VP_SHELL__.invoke(n, a).then((r) => done({ok: r}), (e) => done({error: String(e)})),
        name, args);
    if (reply.error !== undefined) throw new Error(`${name}: ${reply.error}`);
    return reply.ok;
  };
  const emit = (name, payload) => driver.executeScript((n, p) => window.__VP_SHELL__.emit(n, p), name, payload);
  const shot = async (name) => {
    if (!shots) return;
    await driver.sleep(1500);
    const {writeFileSync} = await import('node:fs');
    writeFileSync(join(shots, `${name}.png`), await driver.takeScreenshot(), 'base64');
  };

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-activity-win-data-'),
      run: tempFolder('vp-e2e-activity-win-run-'),
      projects: tempFolder('vp-e2e-activity-win-projects-'),
    };
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, TZ: 'JST-9'};
    project = importBook(folders.projects.path, 'kitahara-hakushu_omoide.txt', env);
    const id = readJson(join(project, 'project.json.vpen')).id;
    const data = join(folders.data.path, 'com.virako.pennwick');
    mkdirSync(data, {recursive: true});
    const fixture = spawnSync(join(buildDir, 'tools', 'stats_fixture', 'vp_stats_fixture'),
                              [join(data, 'statistics.db'), id, 'another-book'], {encoding: 'utf8', env: {...process.env, TZ: env.TZ}});
    assert.equal(fixture.status, 0, fixture.stderr);
    minutes = fixture.stdout.trim().split('\n').map((line) => JSON.parse(line)).filter((m) => m.project === id);
    launched = await launchWindow(env);
    driver = launched.driver;
    for (const id of ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) await click(id);
    await find('landing-screen');
  });

  after(async () => {
    await launched?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('typing moves the status bar count; the history shows this project\'s sums', async () => {
    // Through the page's load road (the page learns the project's id), then
    // closed and reopened on the chapter, as the loopback tests do.
    await emit('load-project', project);
    await find('project-workarea');
    await shell('send_fsm_event', {fsmId: 'project_io', event: 'CLOSE_PROJECT'});
    await shell('cmd_unlock_project');
    await find('landing-screen');
    const [first] = textNodes(project);
    await shell('cmd_open_project', {path: project});
    await shell('cmd_lock_project', {path: project});
    await shell('update_recent_node', {path: project, nodeId: first.nodeId});
    await shell('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_START'});
    await shell('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_SUCCESS'});
    const editor = await find('manuscript-editor');
    const start = await number('status-keys');
    await editor.click();
    await editor.sendKeys('aiueokakikukeko');
    await eventually(async () => (await number('status-keys')) >= start + 15, 'the count grew by every press');
    await shot('activity-window-status-bar');

    const sum = (prefix) =>
      minutes.filter((m) => new Date(m.start + 9 * 3_600_000).toISOString().startsWith(prefix)).reduce((s, m) => s + m.keys, 0);
    await click('activity-analytics');
    await click('activity-tab-history');
    await click('drill-up');
    // The keys just typed reach today's row when the engine next stores
    // them, which a slow machine may do before the history is read: the
    // years hold the known year's keys and at most the fifteen typed.
    await eventually(async () => {
      if ((await text('history-title')) !== '年別推移（全期間）') return false;
      const total = await number('history-total-value');
      return total >= sum('') && total <= sum('') + 15;
    }, 'all years with this project\'s keys');
    // The year's bar is found by its label at the moment of the click: the
    // chart may still be placing itself, or take in the keys just stored, so
    // a click that opened another year goes back up and clicks again.
    const yearLabelOffset = () => driver.executeScript((year) => {
      const plot = document.querySelector('[data-testid="chart-plot"]');
      const label = [...document.querySelectorAll('[data-testid="bar-label"]')].find((l) => l.textContent.startsWith(year));
      if (!plot || !label) return null;
      const p = plot.getBoundingClientRect();
      const l = label.getBoundingClientRect();
      return Math.round(l.left + l.width / 2 - (p.left + p.width / 2));
    }, '2024');
    await eventually(async () => {
      const title = await text('history-title');
      if (title === '2024年 月別推移') return (await number('history-total-value')) === sum('2024');
      if (title !== '年別推移（全期間）') {
        await click('drill-up');
        return false;
      }
      const x = await yearLabelOffset();
      if (x === null) return false;
      await driver.actions().move({origin: await find('chart-plot'), x, y: 0}).click().perform();
      await driver.sleep(500);
      return false;
    }, '2024 with this project\'s keys');
    await shot('activity-window-history');
    await click('drill-up');
    await eventually(async () => (await text('history-title')) === '年別推移（全期間）', 'back at the years');
  });

  // The history by column as the window hands it over: every minute of the
  // known days once, in order; a refusal stays one.
  test('the minutes of days come back by column through the window', async () => {
    const ordered = [...minutes].sort((a, b) => a.start - b.start);
    const projectId = readJson(join(project, 'project.json.vpen')).id;
    const history = await shell('wr_get_history', {projectId, startTs: ordered[0].start, endTs: ordered.at(-1).start});
    assert.equal(Object.keys(history).length, 17);
    assert.deepEqual(history.chunk_start, ordered.map((m) => m.start));
    assert.deepEqual(history.key_count, ordered.map((m) => m.keys));
    await assert.rejects(shell('wr_get_history', {projectId, startTs: '0', endTs: 1}), /startTs/);
  });
});

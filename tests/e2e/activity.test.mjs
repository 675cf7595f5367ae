// The writer's activity in Chromium against the loopback backend: typing
// into a chapter moves the status bar's count of today's keys and the live
// rhythm status; over a statistics database holding a known year end of two
// projects, the activity panel shows this project's figures only, which the
// test sums itself from the recorded minutes, and its history drills from
// the years down to one day's hours and back.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync, readdirSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, readJson, Session, textNodes} from './editor_support.mjs';
import {buildDir, eventually, tempFolder} from './support.mjs';

const shots = process.env.VP_E2E_SHOTS ?? null;

describe('activity', () => {
  let folders;
  let env;
  let project;
  let session;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-activity-data-'),
      run: tempFolder('vp-e2e-activity-run-'),
      projects: tempFolder('vp-e2e-activity-projects-'),
      profile: tempFolder('vp-e2e-activity-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    project = importBook(folders.projects.path, 'kitahara-hakushu_omoide.txt', env);
    session = await Session.start(env, folders.profile.path);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  const keys = async () => {
    const text = await session.page.getByTestId('status-keys').textContent();
    return Number(text.replace(/[^0-9]/g, ''));
  };

  test('typing moves the status bar count and the live status', async () => {
    const [first] = textNodes(project);
    await session.openThroughRoad(project, first.nodeId);
    const page = session.page;
    await page.getByTestId('status-bar').waitFor();
    assert.equal(await page.getByTestId('status-activity').textContent(), '学習中');
    const start = await keys();
    await page.locator('[data-testid="manuscript-editor"] p.editor-paragraph').filter({hasText: /\S/}).first().click();
    await page.keyboard.press('End');
    // Key presses, as the writer's input method sends them before it composes.
    await page.keyboard.type('aiueokakikukeko', {delay: 30});
    await eventually(async () => (await keys()) >= start + 16, 'the count of today grew by every press');
    if (shots) await page.screenshot({path: join(shots, 'activity-status-bar.png')});
    // The home tab shows the same live count; the engine is still learning
    // this writer's rhythm after a few keys.
    await page.getByTestId('activity-analytics').click();
    await eventually(async () => Number((await page.getByTestId('today-keys-value').textContent()).replace(/[^0-9]/g, '')) >= start + 16,
                     'the home tab shows the live count');
    assert.equal(await page.getByTestId('rhythm-state').textContent(), '学習中');
    assert.notEqual(await page.getByTestId('rhythm-score').textContent(), '0', 'the score is the engine\'s, not the page default');
    if (shots) await page.screenshot({path: join(shots, 'activity-home.png')});
  });

  test('the status bar changes the open chapter\'s export state in its bind', async () => {
    const page = session.page;
    await page.getByTestId('activity-binder').click();
    const [first] = textNodes(project);
    const select = page.getByTestId('status-export-state');
    await select.waitFor();
    await select.selectOption('ready');
    const bindOf = () => readdirSync(join(project, 'binds')).map((name) => readJson(join(project, 'binds', name)))
        .find((bind) => bind.nodes?.[first.nodeId] !== undefined);
    await eventually(() => bindOf()?.nodes[first.nodeId].export_state === 'ready', 'the bind file holds the new state');
    assert.equal(await select.inputValue(), 'ready');
  });
});

describe('the activity panel over a known year of two projects', () => {
  let folders;
  let project;
  let minutes;
  let session;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-activity-data-'),
      run: tempFolder('vp-e2e-activity-run-'),
      projects: tempFolder('vp-e2e-activity-projects-'),
      profile: tempFolder('vp-e2e-activity-chromium-'),
    };
    // The recorded minutes are wall-clock times of UTC+9.
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, TZ: 'JST-9'};
    project = importBook(folders.projects.path, 'kitahara-hakushu_omoide.txt', env);
    const id = readJson(join(project, 'project.json.vpen')).id;
    const data = join(folders.data.path, 'com.virako.pennwick');
    mkdirSync(data, {recursive: true});
    const fixture = spawnSync(join(buildDir, 'tools', 'stats_fixture', 'vp_stats_fixture'),
                              [join(data, 'statistics.db'), id, 'another-book'],
                              {encoding: 'utf8', env: {...process.env, TZ: env.TZ}});
    assert.equal(fixture.status, 0, fixture.stderr);
    minutes = fixture.stdout.trim().split('\n').map((line) => JSON.parse(line));
    assert.ok(minutes.some((m) => m.project === 'another-book'), 'the second project has minutes too');
    minutes = minutes.filter((m) => m.project === id);
    session = await Session.start(env, folders.profile.path, {timezoneId: 'Asia/Tokyo'});
    const [first] = textNodes(project);
    await session.openThroughRoad(project, first.nodeId);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  // This project's keys whose UTC+9 date starts with `prefix`.
  const keysOf = (prefix) =>
    minutes.filter((m) => new Date(m.start + 9 * 3_600_000).toISOString().startsWith(prefix)).reduce((sum, m) => sum + m.keys, 0);
  const total = async () => Number((await session.page.getByTestId('history-total-value').textContent()).replace(/[^0-9]/g, ''));
  const title = () => session.page.getByTestId('history-title').textContent();
  // Clicks bar `index` of the chart, scrolling it into view first.
  const clickBar = async (index) => {
    const plot = session.page.getByTestId('chart-plot');
    const x = await plot.evaluate((element, index) => {
      const at = 12 + index * Number(element.dataset.pitch);
      element.scrollLeft = Math.max(0, at - 100);
      return at - element.scrollLeft;
    }, index);
    const box = await plot.boundingBox();
    await session.page.mouse.click(box.x + x, box.y + 150);
  };
  const shows = async (heading, keys) => {
    await eventually(async () => (await title()) === heading && (await total()) === keys, `${heading} with ${keys} keys`)
      .catch(async (error) => {
        throw new Error(`${error.message}; shown: ${await title()} with ${await total()} keys`);
      });
  };

  test('the history drills from the years to a day and back, with this project\'s sums', async () => {
    const page = session.page;
    await page.getByTestId('activity-analytics').click();
    await page.getByTestId('activity-tab-history').click();
    assert.equal(await title(), `${new Date().getFullYear()}年 月別推移`);
    await page.getByTestId('drill-up').click();
    await shows('年別推移（全期間）', keysOf(''));
    const shots = process.env.VP_E2E_SHOTS;
    const settle = () => new Promise((r) => setTimeout(r, 1500));  // the bars fade in
    if (shots) await settle().then(() => page.screenshot({path: join(shots, 'activity-history-years.png')}));
    await clickBar(2024 - 2020);
    await shows('2024年 月別推移', keysOf('2024'));
    await clickBar(11);
    await shows('2024年12月 日別推移', keysOf('2024-12'));
    await clickBar(30);
    await shows('2024/12/31 時間別推移', keysOf('2024-12-31'));
    if (shots) await settle().then(() => page.screenshot({path: join(shots, 'activity-history-day.png')}));
    for (const heading of ['2024年12月 日別推移', '2024年 月別推移', '年別推移（全期間）']) {
      await page.getByTestId('drill-up').click();
      await eventually(async () => (await title()) === heading, heading);
    }
    await shows('年別推移（全期間）', keysOf(''));
  });

  // The history by column as the backend sends it: every minute of this
  // project in the range once, in order, over days that are read in slices.
  test('the minutes of days come back by column, in order, this project\'s only', async () => {
    const starts = minutes.map((m) => m.start).sort((a, b) => a - b);
    const from = starts[0];
    const to = starts.at(-1);
    assert.ok(to - from > 2 * 86_400_000, 'the minutes span days');
    const history = await session.call('wr_get_history', {projectId: readJson(join(project, 'project.json.vpen')).id, startTs: from, endTs: to});
    assert.equal(Object.keys(history).length, 17);
    assert.deepEqual(history.chunk_start, starts);
    assert.deepEqual(history.key_count, [...minutes].sort((a, b) => a.start - b.start).map((m) => m.keys));
    for (const column of Object.values(history)) assert.equal(column.length, starts.length);
    await assert.rejects(session.call('wr_get_history', {projectId: 'x', startTs: '0', endTs: 1}), /startTs/);
  });

  test('home, insights and awards show this project\'s figures', async () => {
    const page = session.page;
    await page.getByTestId('activity-tab-activity').click();
    // Nothing was typed today: the stored count is 0 and no tip shows.
    await eventually(async () => (await page.getByTestId('today-keys-value').textContent()) === '0', 'no keys today');
    assert.equal(await page.getByTestId('key-tip').count(), 0);
    await page.getByTestId('activity-tab-insights').click();
    await eventually(async () => (await page.getByTestId('export-total-value').count()) > 0, 'the export counts');
    assert.equal(await page.getByTestId('export-total-value').textContent(), '0回');
    await page.getByTestId('activity-tab-achievements').click();
    await page.getByTestId('activity-recalculate').click();
    // This project wrote on 30 and 31 December and 1 January in a row; the
    // other one's days do not join them.
    await eventually(async () => (await page.getByTestId('longest-streak-value').count()) > 0 &&
                                 (await page.getByTestId('longest-streak-value').textContent()) === '3日', 'the longest streak');
    if (process.env.VP_E2E_SHOTS) await page.screenshot({path: join(process.env.VP_E2E_SHOTS, 'activity-awards.png')});
  });
});

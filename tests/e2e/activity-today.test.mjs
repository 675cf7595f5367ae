// The home tab's chart of today's keys in Chromium against the loopback
// backend: presses typed a moment ago show in the bar of the current hour.

import assert from 'node:assert/strict';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, Session, textNodes} from './editor_support.mjs';
import {eventually, tempFolder} from './support.mjs';

describe('today\'s chart', () => {
  let folders;
  let env;
  let session;

  before(() => {
    folders = {
      data: tempFolder('vp-e2e-today-data-'),
      run: tempFolder('vp-e2e-today-run-'),
      projects: tempFolder('vp-e2e-today-projects-'),
      profile: tempFolder('vp-e2e-today-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('shows the presses just typed in the current hour', async () => {
    const project = importBook(folders.projects.path, 'kitahara-hakushu_omoide.txt', env);
    const [first] = textNodes(project);
    session = await Session.start(env, folders.profile.path);
    await session.openThroughRoad(project, first.nodeId);
    const page = session.page;
    await page.locator('[data-testid="manuscript-editor"] p.editor-paragraph').filter({hasText: /\S/}).first().click();
    await page.keyboard.press('End');
    await page.keyboard.type('aiueokakikukeko', {delay: 30});
    const keys = async () => Number((await page.getByTestId('status-keys').textContent()).replace(/[^0-9]/g, ''));
    await eventually(async () => (await keys()) >= 15, 'the presses reached the core');
    await page.getByTestId('activity-analytics').click();
    // Nothing was typed in the project before: a drawn bar is this hour's.
    const chart = page.getByTestId('bar-chart');
    await chart.waitFor();
    await eventually(async () => (await chart.getByTestId('bar-segments').count()) > 0, 'the current hour has its bar');
    assert.equal(await page.getByTestId('chart-empty').count(), 0);
  });
});

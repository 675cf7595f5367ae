// The writer's activity in Chromium against the loopback backend: typing
// into a chapter moves the status bar's count of today's keys and the live
// rhythm status.

import assert from 'node:assert/strict';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, Session, textNodes} from './editor_support.mjs';
import {eventually, tempFolder} from './support.mjs';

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
});

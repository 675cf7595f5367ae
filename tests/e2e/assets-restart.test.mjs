// A picture added through the picker from a file outside the project, in
// Chromium against the loopback backend: after the program starts again and
// reopens the project, no dialog of the new run has picked the file, and the
// picture still shows because the project's own record names it; a file
// beside it that no record names stays refused. Screenshots go to
// VP_E2E_SHOTS when it is set.

import assert from 'node:assert/strict';
import {mkdirSync, realpathSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {assetRecords, importBook, Session, textNodes} from './editor_support.mjs';
import {chooseInPage, eventually, tempFolder, tinyPng} from './support.mjs';

describe('a picture kept outside the project', () => {
  let folders;
  let env;
  let session;
  const page = () => session.page;
  const shots = process.env.VP_E2E_SHOTS ?? null;
  const records = (project) => Object.values(assetRecords(project));
  // The manager's thumbnail of the asset, once its picture has loaded.
  const thumbnailShows = async (id) => {
    await page().getByTestId('activity-assets').click();
    const row = page().getByTestId(`asset-row-${id}`);
    await row.waitFor();
    await eventually(async () => row.locator('img').evaluate((img) => img.complete && img.naturalWidth > 0),
                     'the thumbnail loaded through the asset protocol');
    if (shots !== null) {
      mkdirSync(shots, {recursive: true});
      await page().screenshot({path: join(shots, `assets-restart-${id.slice(0, 8)}-${Date.now()}.png`)});
    }
    await page().getByTestId('activity-binder').click();
  };
  const assetAnswer = (path) => page().evaluate(async (path) => {
    const token = sessionStorage.getItem('vp-loopback-token');
    const address = path.split('/').map(encodeURIComponent).join('/');
    const answer = await fetch(`/asset${address}?token=${encodeURIComponent(token)}`);
    return {status: answer.status, policy: answer.headers.get('content-security-policy') ?? ''};
  }, path);

  before(() => {
    folders = {
      data: tempFolder('vp-e2e-assets-restart-data-'),
      run: tempFolder('vp-e2e-assets-restart-run-'),
      home: tempFolder('vp-e2e-assets-restart-home-'),
      profile: tempFolder('vp-e2e-assets-restart-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    mkdirSync(join(folders.home.path, 'pics'));
    writeFileSync(join(folders.home.path, 'pics', 'cover.png'), tinyPng);
    writeFileSync(join(folders.home.path, 'pics', 'beside.png'), tinyPng);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('shows again after the program starts again on the project', async () => {
    const project = importBook(join(folders.home.path, 'book'), 'kitahara-hakushu_omoide.txt', env);
    const [first] = textNodes(project);
    session = await Session.start(env, folders.profile.path);
    await session.openProject(project, first.nodeId);
    await page().evaluate(() => window.__vpOpenDialog('image'));
    await page().getByTestId('asset-picker').waitFor();
    await page().getByTestId('picker-choose-file').click();
    await chooseInPage(page(), 'pics', 'cover.png');
    await eventually(async () => (await page().getByTestId('picker-title').inputValue()) === 'cover',
                     'the picker took the file');
    await page().getByTestId('picker-add-file').click();
    await page().getByTestId('asset-picker').waitFor({state: 'detached'});
    const picture = await eventually(async () => records(project).find((r) => r.asset_type === 'image'),
                                     'the picture was registered');
    const cover = realpathSync(join(folders.home.path, 'pics', 'cover.png'));
    assert.equal(picture.source, 'absolute');
    assert.equal(picture.path, cover);
    await thumbnailShows(picture.id);
    await session.stop();

    // The next start reopens the recent project; nothing is picked in it.
    session = await Session.start(env, folders.profile.path, {welcomed: true});
    await page().getByTestId('project-workarea').waitFor({timeout: 20000});
    await thumbnailShows(picture.id);
    const shown = await assetAnswer(cover);
    assert.equal(shown.status, 200);
    assert.match(shown.policy, /\bsandbox\b/, 'a file opened on its own address runs no script');
    assert.equal((await assetAnswer(realpathSync(join(folders.home.path, 'pics', 'beside.png')))).status, 403);
  });
});

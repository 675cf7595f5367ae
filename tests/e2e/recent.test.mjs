// The chapter a writer had open last, in Chromium against the loopback
// backend: one shown only a moment before the program ends is the one the
// next start opens, not the one before it.

import assert from 'node:assert/strict';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, Session, textNodes} from './editor_support.mjs';
import {tempFolder} from './support.mjs';

describe('the last chapter of a project', () => {
  let folders;
  let env;
  let session;

  before(() => {
    folders = {
      data: tempFolder('vp-e2e-recent-data-'),
      run: tempFolder('vp-e2e-recent-run-'),
      home: tempFolder('vp-e2e-recent-home-'),
      profile: tempFolder('vp-e2e-recent-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('is the one shown just before the program ended', async () => {
    const project = importBook(join(folders.home.path, 'book'), 'kitahara-hakushu_omoide.txt', env);
    const [first, second, third] = textNodes(project);
    assert.ok(third, 'the book has three chapters');
    session = await Session.start(env, folders.profile.path);
    await session.openProject(project, first.nodeId);
    await session.openNode(second.nodeId);
    await session.openNode(third.nodeId);
    // Ends at once, well inside the moment the record otherwise waits.
    session.program.child.kill('SIGTERM');
    assert.equal(await session.program.exited, 0);
    await session.stop();

    session = await Session.start(env, folders.profile.path, {welcomed: true});
    const [recent] = await session.call('get_recent_projects');
    assert.equal(recent.last_node_id, third.nodeId);
    await session.page.locator(`[data-testid="editor-pane"][data-node-id="${third.nodeId}"] [data-testid="manuscript-editor"]`)
        .waitFor({timeout: 20000});
  });
});

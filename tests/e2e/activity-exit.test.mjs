// Key counting and the exit, in the real window (WebKitGTK under Xvfb,
// driven through WebKitWebDriver): presses still waiting in the page's batch
// when the window is closed reach the core and are stored with the exit's
// last minute, one for each key the page saw.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, textNodes, WindowSession} from './editor_support.mjs';
import {eventually, tempFolder} from './support.mjs';

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';

// The keys stored over all minutes (the data folder is this test's own, and
// holds one project).
function storedKeys(data) {
  const read = spawnSync('python3', ['-c', `import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(db.execute("SELECT COALESCE(SUM(key_count), 0) FROM writing_chunks").fetchone()[0])`,
                                     join(data, 'com.virako.pennwick', 'statistics.db')], {encoding: 'utf8'});
  assert.equal(read.status, 0, read.stderr);
  return Number(read.stdout.trim());
}

describe('key counting and the exit', {skip}, () => {
  let folders;
  let env;
  let window;

  before(() => {
    folders = {
      data: tempFolder('vp-e2e-activity-exit-data-'),
      run: tempFolder('vp-e2e-activity-exit-run-'),
      home: tempFolder('vp-e2e-activity-exit-home-'),
      tools: tempFolder('vp-e2e-activity-exit-tools-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
  });

  after(async () => {
    await window?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('closing the window right after typing stores every press', async () => {
    const project = importBook(folders.home.path, 'nagatsuka-takashi_tsuchi.txt', env);
    const [first] = textNodes(project);
    window = await WindowSession.start(env, folders.tools.path);
    await window.passStartScreens();
    await window.openProject(project, first.nodeId);
    await window.driver.executeScript(() => {
      window.__presses = 0;
      document.addEventListener('keydown', (event) => void (event.repeat || window.__presses++), true);
    });
    await window.typeAtEnd('exit');
    await eventually(async () => (await window.editorText()).includes('exit'), 'the keys are in the editor');
    const presses = await window.driver.executeScript(() => window.__presses);
    assert.ok(presses >= 4, `only ${presses} key presses were seen`);
    // Closed well inside the batch's half second.
    await Promise.race([window.driver.close().catch(() => undefined), new Promise((r) => setTimeout(r, 3000))]);
    assert.equal(await window.exited(), '0');
    await window.stop();
    window = null;
    assert.equal(storedKeys(folders.data.path), presses);
  });
});

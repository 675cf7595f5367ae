// A long chapter in the manuscript editor, in Chromium against the loopback
// backend: the cases of editor_long_cases.mjs.

import {after, before, describe} from 'node:test';

import {longChapterCases} from './editor_long_cases.mjs';
import {longRubyProject, Session} from './editor_support.mjs';
import {tempFolder} from './support.mjs';

describe('a long chapter in the manuscript editor', () => {
  let folders;
  let session;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-long-data-'),
      run: tempFolder('vp-e2e-long-run-'),
      projects: tempFolder('vp-e2e-long-projects-'),
      profile: tempFolder('vp-e2e-long-chromium-'),
    };
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    const long = longRubyProject(folders.projects.path, env);
    session = await Session.start(env, folders.profile.path);
    await session.openProject(long.project, long.other.nodeId);
    await session.openNode(long.chapter.nodeId);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  longChapterCases({
    evaluate: (fn, arg) => session.page.evaluate(fn, arg),
    screenshot: async () => (await session.page.screenshot()).toString('base64'),
    press: (key) => session.page.keyboard.press(key),
    clickAt: (x, y) => session.page.mouse.click(x, y),
    type: (words) => session.typeAndWait(words),
  });
});

// A long chapter in the manuscript editor in the real window under Xvfb,
// driven through WebKitWebDriver: the cases of editor_long_cases.mjs.

import {after, before, describe} from 'node:test';

import {longChapterCases} from './editor_long_cases.mjs';
import {longRubyProject, WindowSession} from './editor_support.mjs';
import {eventually, tempFolder, uiRequire} from './support.mjs';

const {Key, Origin} = uiRequire('selenium-webdriver');

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';

// Playwright's names of keys and chords, as WebDriver's keys.
const keys = {Control: Key.CONTROL, Home: Key.HOME, End: Key.END, PageDown: Key.PAGE_DOWN, PageUp: Key.PAGE_UP, Backspace: Key.BACK_SPACE};

describe('a long chapter in the manuscript editor in the real window', {skip}, () => {
  let folders;
  let window;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-long-win-data-'),
      run: tempFolder('vp-e2e-long-win-run-'),
      home: tempFolder('vp-e2e-long-win-home-'),
      projects: tempFolder('vp-e2e-long-win-projects-'),
      tools: tempFolder('vp-e2e-long-win-tools-'),
    };
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    const long = longRubyProject(folders.projects.path, env);
    window = await WindowSession.start(env, folders.tools.path);
    await window.passStartScreens();
    await window.openProject(long.project, long.chapter.nodeId);
  });

  after(async () => {
    await window?.stop();
    // The program ends after its driver, saving as it goes: its folders are
    // removed once it has.
    await window?.exited().catch(() => undefined);
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  const evaluate = (fn, arg) =>
    window.driver.executeAsyncScript(`Promise.resolve((${fn})(arguments[0])).then(arguments[arguments.length - 1])`, arg);
  longChapterCases({
    evaluate,
    screenshot: () => window.driver.takeScreenshot(),
    press: async (chord) => {
      const names = chord.split('+').map((name) => keys[name] ?? name);
      let actions = window.driver.actions();
      for (const name of names.slice(0, -1)) actions = actions.keyDown(name);
      actions = actions.sendKeys(names.at(-1));
      for (const name of names.slice(0, -1).reverse()) actions = actions.keyUp(name);
      await actions.perform();
    },
    clickAt: (x, y) => window.driver.actions().move({x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT}).click().perform(),
    type: async (words) => {
      await window.driver.actions().sendKeys(words).perform();
      await eventually(async () => (await window.editorText()).includes(words), 'the typed words reached the editor');
    },
  });
});

// The program itself, started as a user starts it, with its data and runtime
// folders in temporary folders: the real window under Xvfb, driven through
// WebKitWebDriver, and the same page in Chromium against the loopback
// backend. The first start reaches the main screen; the page's demonstration
// view answers with three of the program's own commands; the
// log file appears; a second launch hands its relative path over as an
// absolute one; closing the window runs the exit sequence, releases the
// project lock and ends the process with status 0; SIGTERM runs the same exit.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {existsSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {appProgram, chromiumArgs, eventually, launchWindow, startServing, tempFolder, uiRequire} from './support.mjs';

const {By, until} = uiRequire('selenium-webdriver');
const {chromium} = uiRequire('playwright-core');

const haveDisplay = Boolean(process.env.DISPLAY);
const skip = haveDisplay ? false : 'needs a display (run under xvfb-run)';

const logFile = (dataHome) =>
  join(dataHome, 'com.virako.pennwick', 'logs', 'virako-pennwick.current.log');
const none = '（まだありません）';

// A second launch of the program; resolves with its exit status.
function launchAgain(args, cwd, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(appProgram, args, {cwd, env: {...process.env, ...env}, stdio: 'ignore'});
    const timer = setTimeout(() => reject(new Error('the second launch did not end')), 20000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

describe('the real window', {skip}, () => {
  let folders;
  let env;
  let launched;
  let driver;
  let statusFile;

  const text = async (id) =>
    (await driver.findElement(By.css(`[data-testid="${id}"]`))).getText();
  const answered = (id) => eventually(async () => {
    const value = await text(id);
    return value !== none && value;
  }, `${id} answered`);

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-app-data-'),
      run: tempFolder('vp-e2e-app-run-'),
      project: tempFolder('vp-e2e-app-project-'),
      second: tempFolder('vp-e2e-app-second-'),
      tools: tempFolder('vp-e2e-app-tools-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    const now = new Date().toISOString();
    writeFileSync(join(folders.project.path, 'project.json.vpen'), JSON.stringify({
      id: '0190f5c2-7a6b-7cde-8f00-000000000001', name: 'e2e', version: '0.1.0',
      software: 'virako-pennwick', created_at: now, updated_at: now,
    }, null, 2));
    // WebKitWebDriver starts the program; this wrapper keeps its exit status.
    statusFile = join(folders.tools.path, 'status');
    launched = await launchWindow(env, {tools: folders.tools.path});
    driver = launched.driver;
    await driver.wait(until.elementLocated(By.css('[data-testid="language-select"]')), 20000);
  });

  after(async () => {
    await launched?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('the first start reaches the main screen', async () => {
    const click = async (id) => {
      const found = await driver.wait(until.elementLocated(By.css(`[data-testid="${id}"]`)), 20000);
      await found.click();
    };
    await click('language-next');
    await click('skin-next');
    await click('accept-terms');
    await click('accept-privacy');
    await click('legal-confirm');
    await driver.wait(until.elementLocated(By.css('[data-testid="main-app"]')), 20000);
    await driver.sleep(300);
    writeFileSync(join(process.env.VP_E2E_SHOTS ?? folders.data.path, 'window-main.png'),
                  await driver.takeScreenshot(), 'base64');
  });

  test('the page shows the answers of three real commands', async () => {
    const demo = new URL(await driver.getCurrentUrl());
    demo.search = '?window=shell-demo';
    await driver.get(demo.toString());
    await driver.wait(until.elementLocated(By.css('[data-testid="greet-result"]')), 20000);
    assert.equal(await answered('greet-result'), "Hello, Pennwick! You've been greeted from C++!");
    assert.equal(await answered('pages-result'), '3');
    assert.match(await answered('features-result'), /^[A-Za-z]+(, [A-Za-z]+)+$/);
    // The window paints a moment after the page's last change.
    await driver.sleep(300);
    const shot = await driver.takeScreenshot();
    writeFileSync(join(process.env.VP_E2E_SHOTS ?? folders.data.path, 'application.png'), shot,
                  'base64');
  });

  test('set-up has opened the log file', async () => {
    const log = await eventually(() => existsSync(logFile(folders.data.path)) &&
                                     readFileSync(logFile(folders.data.path), 'utf8'),
                                 'the log file');
    assert.match(log, /Logger initialized and ready\./);
  });

  test('a second launch hands its relative path over as an absolute one', async () => {
    await driver.executeScript(() => {
      window.__handedOver = [];
      window.__VP_SHELL__.listen('single-instance', (payload) => window.__handedOver.push(payload));
    });
    assert.equal(await launchAgain(['next-project'], folders.second.path, env), 0);
    const handed = await eventually(() => driver.executeScript(() => window.__handedOver[0]),
                                    'the single-instance event');
    assert.equal(handed.length, 2);
    assert.equal(handed[1], join(folders.second.path, 'next-project'));
  });

  test('closing the window runs the exit sequence and ends with status 0', async () => {
    const lockFile = join(folders.project.path, '.lock');
    const locked = await driver.executeAsyncScript(
        (path, done) => window.__VP_SHELL__.invoke('cmd_lock_project', {path})
                            .then(() => done('locked'), (error) => done(String(error))),
        folders.project.path);
    assert.equal(locked, 'locked');
    assert.ok(existsSync(lockFile));

    // The page answers the close request only after four seconds, so that
    // the launch below arrives while the old window is going: it notes that
    // the request came (a recent entry the test reads on disk), then keeps
    // its thread busy.
    await driver.executeScript(() => {
      window.__VP_SHELL__.listen('app-exit-requested', () => {
        window.__VP_SHELL__.invoke('add_to_recent', {name: 'exit-asked', path: '/exit-asked'}).catch(() => undefined);
        setTimeout(() => {
          const end = Date.now() + 4000;
          while (Date.now() < end) { /* busy */ }
        }, 0);
      });
    });
    // The driver's close is the window's close request; the process may end
    // before the driver answers.
    const closing = Promise.race([driver.close().catch(() => undefined),
                                  new Promise((r) => setTimeout(r, 3000))]);
    // A writer who starts the program again while the old one finishes its
    // exit gets a window of its own, not a hand-over to the window that is
    // going. (Its own data folder keeps the log read below the old one's.)
    const recent = join(folders.data.path, 'com.virako.pennwick', 'recent_projects.json');
    await eventually(() => existsSync(recent) && readFileSync(recent, 'utf8').includes('exit-asked'),
                     'the page heard the close request');
    const next = spawn(appProgram, [], {
      cwd: folders.second.path,
      env: {...process.env, ...env, XDG_DATA_HOME: folders.second.path},
      stdio: 'ignore',
    });
    const nextEnded = new Promise((resolve) => next.once('exit', (code) => resolve(code)));
    await closing;
    const status = await eventually(() => existsSync(statusFile) &&
                                        readFileSync(statusFile, 'utf8').trim(),
                                    'the program ended');
    assert.equal(status, '0');
    const handedOver = await Promise.race([nextEnded.then(() => true), new Promise((r) => setTimeout(() => r(false), 2000))]);
    assert.equal(handedOver, false, `the launch during the exit ended with ${next.exitCode}`);
    next.kill('SIGTERM');
    assert.equal(await nextEnded, 0);
    const lines = readFileSync(logFile(folders.data.path), 'utf8');
    let at = 0;
    for (const line of ['[Exit] Beginning core-orchestrated exit sequence',
                        '[Exit] Requesting frontend auto-save...',
                        '[Exit] Frontend auto-save completed',
                        '[Exit] All clear. Exiting process.']) {
      const found = lines.indexOf(line, at);
      assert.ok(found >= 0, `the log lacks "${line}" after position ${at}:\n${lines}`);
      at = found;
    }
    assert.ok(!existsSync(lockFile), 'the project lock is left behind');
  });
});

describe('the page in Chromium against the loopback backend', () => {
  let folders;
  let program;
  let browser;
  let page;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-app-lo-data-'),
      run: tempFolder('vp-e2e-app-lo-run-'),
      profile: tempFolder('vp-e2e-app-lo-chromium-'),
    };
    program = startServing(appProgram, [],
                           {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path});
    const address = await program.address;
    browser = await chromium.launchPersistentContext(folders.profile.path, {
      executablePath: '/usr/bin/chromium',
      args: chromiumArgs,
      viewport: {width: 1000, height: 760},
    });
    page = browser.pages()[0] ?? (await browser.newPage());
    await page.goto(address.url.replace('/#', '/?window=shell-demo#'));
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('the page shows the answers of three real commands', async () => {
    const answer = async (id) => {
      const output = page.getByTestId(id);
      await eventually(async () => (await output.textContent()) !== none, `${id} answered`);
      return output.textContent();
    };
    assert.equal(await answer('greet-result'), "Hello, Pennwick! You've been greeted from C++!");
    assert.equal(await answer('pages-result'), '3');
    assert.match(await answer('features-result'), /^[A-Za-z]+(, [A-Za-z]+)+$/);
  });

  // Nobody is there to answer the request to save: the exit does not wait
  // for an answer.
  test('SIGTERM with no page attached ends within a second', async () => {
    const alone = {data: tempFolder('vp-e2e-app-alone-data-'), run: tempFolder('vp-e2e-app-alone-run-')};
    try {
      const lone = startServing(appProgram, [], {XDG_DATA_HOME: alone.data.path, XDG_RUNTIME_DIR: alone.run.path});
      await lone.address;
      const started = Date.now();
      lone.child.kill('SIGTERM');
      assert.equal(await lone.exited, 0);
      const took = Date.now() - started;
      assert.ok(took < 1000, `the program took ${took} ms to end`);
      assert.match(readFileSync(logFile(alone.data.path), 'utf8'), /\[Exit\] All clear\. Exiting process\./);
    } finally {
      for (const folder of Object.values(alone)) folder.remove();
    }
  });

  test('SIGTERM runs the orderly shutdown and ends with status 0', async () => {
    program.child.kill('SIGTERM');
    assert.equal(await program.exited, 0);
    // A signal runs the same exit as closing the window: the page is asked
    // to save first, then everything shuts down in order.
    const lines = readFileSync(logFile(folders.data.path), 'utf8');
    let at = 0;
    for (const line of ['[Exit] Beginning core-orchestrated exit sequence', '[Exit] Requesting frontend auto-save...',
                        'Graceful shutdown complete.', '[Exit] All clear. Exiting process.']) {
      const found = lines.indexOf(line, at);
      assert.ok(found >= 0, `the log lacks "${line}" after position ${at}:\n${lines}`);
      at = found;
    }
  });
});

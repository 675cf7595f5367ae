// The export plans panel in the real window under Xvfb, driven through
// WebKitWebDriver: a plan per format created, edited and run by hand, its
// file read back in its encoding; an "on_save" plan writes after a typed
// change; an "on_exit" plan writes when the window closes.

import assert from 'node:assert/strict';
import {existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {textNodes} from './editor_support.mjs';
import {bookProject, checkStoredPlans, decode, formats, readExport} from './export_support.mjs';
import {buildDir, eventually, launchWindow, tempFolder, uiRequire} from './support.mjs';

const {By, Key, until} = uiRequire('selenium-webdriver');

const skip = process.env.DISPLAY ? false : 'needs a display (run under xvfb-run)';
const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');

describe('the export plans panel in the real window', {skip}, () => {
  let folders;
  let app;
  let driver;
  let project;

  const find = (id) => driver.wait(until.elementLocated(By.css(`[data-testid="${id}"]`)), 20000);
  // The page renders anew under the driver at times: an action on an element
  // gone stale is taken again on the element found afresh.
  const retrying = async (action) => {
    for (let attempt = 0; ; ++attempt) {
      try {
        return await action();
      } catch (error) {
        if (attempt >= 4 || !/stale/i.test(`${error.name} ${error.message}`)) throw error;
        await driver.sleep(100);
      }
    }
  };
  const click = (id) => retrying(async () => (await find(id)).click());
  const shot = async (name) => {
    await driver.sleep(400);
    writeFileSync(join(shots, `${name}.png`), await driver.takeScreenshot(), 'base64');
  };
  const exported = (name) => join(project, 'exports', name);
  const type = (id, text) => retrying(async () => {
    const field = await find(id);
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    if (text) await field.sendKeys(text);
  });
  // A drop-down is chosen by its option, as a pointer picks it.
  const choose = (id, value) => retrying(async () => (await find(id)).findElement(By.css(`option[value="${value}"]`)).click());
  // A button of the plan card named `name`; found again should the list
  // render anew between finding and clicking.
  const clickInCard = (name, id) => retrying(async () => {
    const css = `[data-testid="plan-card"]:has(h3[title="${name}"]) [data-testid="${id}"]`;
    await (await driver.wait(until.elementLocated(By.css(css)), 20000)).click();
  });
  // How many elements match, or -1 while the page removes one of them.
  const count = (css) => driver.findElements(By.css(css)).then((found) => found.length, () => -1);
  const toasts = () => driver.findElements(By.css('[data-testid="toast"]'));
  const save = async () => {
    await retrying(async () => (await driver.findElement(By.xpath('//div[@role="dialog"]//button[text()="保存"]'))).click());
    await eventually(async () => (await count('[data-testid="plan-editor"]')) === 0, 'the editor closed');
  };
  const fill = async ({name, trigger, format, fileName, encoding, rubyStyle, lineEnding, notes}) => {
    await find('plan-editor');
    await click('plan-category-basic');
    if (name !== undefined) await type('plan-name', name);
    if (trigger) await choose('plan-trigger', trigger);
    await click('plan-category-output');
    if (fileName !== undefined) await type('plan-file-name', fileName);
    if (format) await choose('plan-format', format);
    await click('plan-category-advanced');
    if (rubyStyle) await choose('plan-ruby-style', rubyStyle);
    if (lineEnding) await click(`plan-line-ending-${lineEnding}`);
    if (notes !== undefined) {
      await retrying(async () => {
        const box = await find('plan-aozora-notes');
        if ((await box.isSelected()) !== notes) await box.click();
      });
    }
    if (encoding) await choose('plan-encoding', encoding);
  };
  // At most three notices show at once: the old ones are dismissed first.
  const run = async (name) => {
    await driver.executeScript(() => document.querySelectorAll('[data-testid="toast"] button').forEach((b) => b.click()));
    await eventually(async () => (await count('[data-testid="toast"]')) === 0, 'the notices were dismissed');
    await clickInCard(name, 'plan-run');
    await eventually(async () => (await count('[data-testid="toast"]')) > 0, `the run of ${name} ended`);
    return retrying(async () => (await toasts()).at(-1).getText());
  };

  before(async () => {
    mkdirSync(shots, {recursive: true});
    folders = {
      data: tempFolder('vp-e2e-export-win-data-'),
      run: tempFolder('vp-e2e-export-win-run-'),
      home: tempFolder('vp-e2e-export-win-home-'),
      tools: tempFolder('vp-e2e-export-win-tools-'),
    };
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
    project = bookProject(folders.home.path, env);
    app = await launchWindow(env, {tools: folders.tools.path});
    driver = app.driver;
    for (const id of ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) await click(id);
    await find('landing-screen');
    // The chapter the writer had open last opens with the project.
    const shell = (name, args) => driver.executeAsyncScript(
        (n, a, done) => window.__VP_SHELL__.invoke(n, a).then(done, (e) => done(String(e))), name, args);
    await shell('add_to_recent', {name: 'mihon', path: project});
    await shell('update_recent_node', {path: project, nodeId: textNodes(project)[0].nodeId});
    await driver.executeScript((p) => window.__VP_SHELL__.emit('load-project', p), project);
    await find('manuscript-editor');
  });

  after(async () => {
    await app?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('a plan per format is created, edited and run by hand', async () => {
    await click('activity-convert');
    await find('plans-empty');
    for (const plan of formats) {
      await click('plan-new');
      await fill({name: `${plan.name}（仮）`, format: plan.edit.format});
      await save();
      await clickInCard(`${plan.name}（仮）`, 'plan-edit');
      await fill({...plan.edit, name: plan.name});
      await save();
      assert.equal(await run(plan.name), '変換が完了しました！');
      plan.check(readExport(project, plan));
    }
    checkStoredPlans(project);
    await shot('export-window-plans');
  });

  test('an on_save plan writes after a typed change', async () => {
    await click('plan-new');
    await fill({name: '保存時', trigger: 'on_save', fileName: 'on-save', format: 'txt'});
    await save();
    await click('plan-new');
    await fill({name: '終了時', trigger: 'on_exit', fileName: 'on-exit', format: 'aozora', encoding: 'shift_jis'});
    await save();
    await shot('export-window-automatic-plans');
    assert.equal(existsSync(exported('on-save.txt')), false);
    await click('activity-binder');
    await retrying(async () => {
      const paragraphs = await driver.wait(until.elementsLocated(By.css('[data-testid="manuscript-editor"] p.editor-paragraph')), 20000);
      let target = null;
      for (const p of paragraphs) if ((await p.getText()).includes('吾輩')) target = p;
      await target.click();
    });
    await driver.actions().sendKeys(Key.END, 'ニャー').perform();
    await driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
    await eventually(() => existsSync(exported('on-save.txt')) && readFileSync(exported('on-save.txt'), 'utf8').includes('ニャー'),
        'the on_save plan wrote the typed text');
  });

  test('an on_exit plan writes when the window closes', async () => {
    assert.equal(existsSync(exported('on-exit.txt')), false);
    await Promise.race([driver.close().catch(() => undefined), new Promise((r) => setTimeout(r, 3000))]);
    const status = await eventually(() => existsSync(app.statusFile) && readFileSync(app.statusFile, 'utf8').trim(),
        'the program ended');
    assert.equal(status, '0');
    assert.match(decode(readFileSync(exported('on-exit.txt')), 'CP932'), /吾輩《わがはい》は猫である。ニャー/);
  });
});

// The interface of the program itself in Chromium against the loopback
// backend, with the application data in a temporary folder: the first start
// (language, skin, agreement, main screen), the second start without the
// pickers, a changed privacy policy, the settings panel with its navigate
// guard, the language switch, the debugger window, the update check, and
// every screen at a laptop's window sizes in both languages and skins.
// Every flow leaves a screenshot in VP_E2E_SHOTS (default: build/e2e-shots).

import assert from 'node:assert/strict';
import {mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, textNodes} from './editor_support.mjs';
import {contrastsInPage, fitSizes, misfitsInPage} from './fit_support.mjs';
import {appProgram, buildDir, chromiumArgs, startServing, tempFolder, uiRequire} from './support.mjs';

const {chromium} = uiRequire('playwright-core');

const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');
mkdirSync(shots, {recursive: true});

describe('the interface against the loopback backend', () => {
  let folders;
  let program;
  let address;
  let browser;
  let page;

  const appData = () => join(folders.data.path, 'com.virako.pennwick');
  const readJson = (name) => JSON.parse(readFileSync(join(appData(), name), 'utf8'));
  const log = () => readFileSync(join(appData(), 'logs', 'virako-pennwick.current.log'), 'utf8');
  const shot = async (name) => {
    await page.waitForTimeout(300);
    await page.screenshot({path: join(shots, `${name}.png`)});
  };
  const html = (attribute) => page.evaluate((a) => document.documentElement.getAttribute(a), attribute);
  const call = async (name, args = {}) => {
    const response = await fetch(`http://127.0.0.1:${address.port}/ipc/${name}`, {
      method: 'POST',
      headers: {Authorization: `Bearer ${address.token}`, 'Content-Type': 'application/json'},
      body: JSON.stringify(args),
    });
    assert.equal(response.status, 200, await response.clone().text());
    return response.json();
  };
  // The page's log lines reach the core within half a second.
  const logged = async (pattern, count = 1) => {
    for (let i = 0; i < 50; i++) {
      if ((log().match(pattern) ?? []).length >= count) return;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.fail(`the log never held ${count} × ${pattern}`);
  };

  // The stored settings once the page's chained writes have landed.
  const storedSettings = async (check) => {
    for (let i = 0; i < 50; i++) {
      const {settings} = readJson('settings.json');
      if (check(settings)) return settings;
      await new Promise((r) => setTimeout(r, 100));
    }
    return readJson('settings.json').settings;
  };

  // Starts the program and opens its page, noting every test id that shows.
  async function start() {
    program = startServing(appProgram, [],
                           {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path});
    address = await program.address;
    page = await browser.newPage();
    await page.addInitScript(() => {
      window.__seen = new Set();
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('[data-testid]')) window.__seen.add(el.dataset.testid);
      }).observe(document, {subtree: true, childList: true});
    });
    await page.goto(address.url);
  }

  async function stop() {
    await page?.close();
    await program?.stop();
  }

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-ui-data-'),
      run: tempFolder('vp-e2e-ui-run-'),
      profile: tempFolder('vp-e2e-ui-chromium-'),
    };
    browser = await chromium.launchPersistentContext(folders.profile.path, {
      executablePath: '/usr/bin/chromium',
      args: chromiumArgs,
      viewport: {width: 1200, height: 760},
    });
    await start();
  });

  after(async () => {
    await stop();
    await browser?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  // The start-up pickers' buttons as a writer sees them: every text readable
  // (4.5:1), a choice inside a border the eye finds (3:1), a button that can
  // be pressed filled and showing the hand, one that cannot left hollow.
  const contrasts = (selector) => page.evaluate(([f, s]) => new Function(`return (${f})`)()(s), [contrastsInPage.toString(), selector]);
  const buttonFaults = async (screen, where) => {
    const faults = [];
    // Colours are measured once their transitions have run.
    await page.waitForFunction(() => document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState === 'finished'));
    for (const b of await contrasts(`[data-testid="${screen}"] button`)) {
      const at = `${where} ${b.id}${b.disabled ? ' (disabled)' : ''}`;
      if (b.text < 4.5) faults.push(`${at}: text at ${b.text}:1`);
      if (/^(language|skin)-(?!next)/.test(b.id) && b.border < 3) faults.push(`${at}: border at ${b.border}:1`);
      if (/-(next|confirm)$/.test(b.id) && b.disabled && (b.face >= 1.5 || b.cursor !== 'not-allowed'))
        faults.push(`${at}: looks pressable (face ${b.face}:1, cursor ${b.cursor})`);
      if (/-(next|confirm)$/.test(b.id) && !b.disabled && (b.face < 3 || b.cursor !== 'pointer'))
        faults.push(`${at}: does not look pressable (face ${b.face}:1, cursor ${b.cursor})`);
    }
    return faults;
  };
  // The agreement in both skins, whichever the writer chose.
  const legalFaults = async (state) => {
    const faults = [];
    const chosen = await html('data-skin');
    for (const skin of ['flat', 'liquid-glass']) {
      await page.evaluate((s) => document.documentElement.setAttribute('data-skin', s), skin);
      faults.push(...await buttonFaults('legal-dialog', `legal ${state} ${skin}`));
    }
    await page.evaluate((s) => document.documentElement.setAttribute('data-skin', s), chosen);
    return faults;
  };

  test('a first start asks for language, skin and the agreement, then shows the main screen', async () => {
    const faults = [];
    const title = page.getByRole('heading');
    await page.getByTestId('language-select').waitFor();
    faults.push(...await buttonFaults('language-select', 'language'));
    assert.equal(await title.textContent(), '言語を選択してください');
    assert.equal(await html('lang'), 'ja');
    await page.getByTestId('language-en').click();
    assert.equal(await title.textContent(), 'Please select your language');
    assert.equal(await html('lang'), 'en');
    await shot('first-start-language');
    await page.getByTestId('language-next').click();

    await page.getByTestId('skin-select').waitFor();
    assert.equal(await page.getByTestId('skin-default').getAttribute('aria-pressed'), 'true');
    faults.push(...await buttonFaults('skin-select', 'skin flat'));
    await page.getByTestId('skin-liquid-glass').click();
    assert.equal(await html('data-skin'), 'liquid-glass');
    assert.equal(await page.getByTestId('skin-liquid-glass').getAttribute('aria-pressed'), 'true');
    faults.push(...await buttonFaults('skin-select', 'skin liquid-glass'));
    await shot('first-start-skin');
    await page.getByTestId('skin-default').click();
    assert.equal(await html('data-skin'), 'flat');
    await page.getByTestId('skin-next').click();

    await page.getByTestId('legal-dialog').waitFor();
    const confirm = page.getByTestId('legal-confirm');
    assert.ok(await confirm.isDisabled());
    faults.push(...await legalFaults('unticked'));
    await page.getByTestId('accept-terms').check();
    assert.ok(await confirm.isDisabled());
    await page.getByTestId('accept-privacy').check();
    faults.push(...await legalFaults('ticked'));
    await shot('first-start-legal');
    assert.deepEqual(faults, []);
    await confirm.click();

    await page.getByTestId('main-app').waitFor();
    await shot('first-start-main');
    const {settings} = readJson('settings.json');
    assert.deepEqual({language: settings.language, hasSelectedLanguage: settings.hasSelectedLanguage,
                      uiStyle: settings.uiStyle, hasSelectedSkin: settings.hasSelectedSkin},
                     {language: 'en', hasSelectedLanguage: true, uiStyle: 'flat', hasSelectedSkin: true});
    const legal = await call('get_legal_data');
    const accepted = readJson('.legal.json');
    assert.equal(accepted.accepted_terms_hash, legal.terms_hash);
    assert.equal(accepted.accepted_privacy_hash, legal.privacy_hash);
  });

  test('a clean start logs nothing at error level', async () => {
    await logged(/Database initialization completed\./);
    await page.waitForTimeout(700);
    const errors = log().split('\n').filter((line) => /\[VIEW\] \[ERR/.test(line));
    assert.deepEqual(errors, []);
  });

  test('a second start shows none of the pickers', async () => {
    await stop();
    await start();
    await page.getByTestId('main-app').waitFor();
    const seen = await page.evaluate(() => [...window.__seen]);
    for (const id of ['language-select', 'skin-select', 'legal-dialog']) assert.ok(!seen.includes(id), id);
    assert.equal(await page.getByTestId('activity-settings').getAttribute('title'), 'Settings');
    assert.equal(await html('lang'), 'en');
    await shot('second-start-main');
  });

  test('a changed privacy policy brings the agreement back', async () => {
    await stop();
    const legal = await (async () => {
      const stored = readJson('.legal.json');
      stored.accepted_privacy_hash = stored.accepted_privacy_hash.toUpperCase();
      writeFileSync(join(appData(), '.legal.json'), JSON.stringify(stored, null, 2));
      return stored;
    })();
    await start();
    await page.getByTestId('legal-dialog').waitFor();
    assert.equal(await page.getByTestId('accept-terms').isChecked(), false);
    assert.equal(await page.getByTestId('accept-privacy').isChecked(), false);
    assert.match(await page.getByTestId('legal-text').textContent(), /\n---\n/);
    await shot('changed-privacy-legal');
    await page.getByTestId('accept-terms').check();
    await page.getByTestId('accept-privacy').check();
    await page.getByTestId('legal-confirm').click();
    await page.getByTestId('main-app').waitFor();
    const accepted = readJson('.legal.json');
    assert.equal(accepted.accepted_terms_hash, legal.accepted_terms_hash);
    assert.equal(accepted.accepted_privacy_hash, legal.accepted_privacy_hash.toLowerCase());
  });

  test('settings are staged, discarded and saved, and the guard keeps unsaved edits', async () => {
    await page.getByTestId('activity-settings').click();
    await page.getByTestId('settings-panel').waitFor();
    assert.equal(await page.getByTestId('activity-settings').getAttribute('aria-pressed'), 'true');

    await page.getByTestId('settings-category-theme').click();
    await page.getByTestId('settings-skin-liquid-glass').click();
    assert.equal(await html('data-skin'), 'flat', 'a staged skin is not applied');
    // A skin preview shows its own skin's tokens whatever the page's skin.
    const surface = (skin) => page.locator(`[data-testid="settings-skin-${skin}"] [data-skin]`)
        .evaluate((el) => getComputedStyle(el).getPropertyValue('--theme-surface').trim());
    assert.equal(await surface('liquid-glass'), '#f5f8fa');
    assert.equal(await surface('default'), '#1c1c1c');
    await page.getByTestId('settings-discard').click();
    assert.equal(await page.getByTestId('settings-skin-default').getAttribute('aria-pressed'), 'true');

    await page.getByTestId('settings-category-accessibility').click();
    await page.getByTestId('settings-zoom').fill('1.2');
    assert.equal(await page.getByTestId('settings-zoom-value').textContent(), '120%');
    await page.getByTestId('settings-category-language').click();
    await page.getByTestId('settings-language-ja').click();
    // The guard asks whether to save, in the page's own dialog frame since
    // a browser has no native one; cancelling keeps the panel with its edits.
    await page.getByTestId('settings-close').click();
    const question = page.getByTestId('page-dialog');
    await question.waitFor();
    assert.equal(await question.getByTestId('page-dialog-ok').textContent(), 'Save');
    assert.equal(await question.getByTestId('page-dialog-cancel').textContent(), 'Cancel');
    await shot('settings-guard-question');
    await question.getByTestId('page-dialog-cancel').click();
    await question.waitFor({state: 'detached'});
    assert.ok(await page.getByTestId('settings-panel').isVisible());
    assert.equal(await page.getByTestId('settings-language-ja').getAttribute('aria-pressed'), 'true');
    assert.equal(await html('lang'), 'en');
    await shot('settings-staged');

    await page.getByTestId('settings-save').click();
    await page.getByRole('heading', {name: '設定'}).waitFor();
    assert.equal(await html('lang'), 'ja');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--app-zoom')), '1.2');
    const settings = await storedSettings((s) => s.language === 'ja' && s.appZoom === 1.2);
    assert.equal(settings.language, 'ja');
    assert.equal(settings.appZoom, 1.2);
    assert.equal(settings.uiStyle, 'flat');
    await shot('settings-saved');

    await page.getByTestId('settings-close').click();
    await page.getByTestId('binder-sidebar').waitFor();
    assert.equal(await page.getByTestId('activity-binder').getAttribute('aria-pressed'), 'true');
  });

  test('the language switch changes the texts, the lang attribute and the menu', async () => {
    // The native menu follows through update_menu_labels, which the core
    // accepts; the loopback backend has no menu to look at.
    await page.keyboard.press('Control+,');
    await page.getByTestId('settings-panel').waitFor();
    await page.getByTestId('settings-language-en').click();
    await page.getByTestId('settings-save').click();
    await page.getByRole('heading', {name: 'Settings'}).waitFor();
    assert.equal(await html('lang'), 'en');
    await logged(/VIEW/);
    assert.doesNotMatch(log(), /Failed to update menu labels/);
    assert.equal((await page.getByTestId('settings-category-language').textContent()).trim(), 'Language');
    await page.getByTestId('settings-search').fill('ZOOM');
    await page.getByTestId('settings-section-accessibility').waitFor();
    assert.equal(await page.locator('[data-testid^="settings-section-"]').count(), 1);
    await shot('settings-english-search');
    await page.getByTestId('settings-close').click();
    await page.getByTestId('binder-sidebar').waitFor();
  });

  test('the dragged sidebar width survives a restart', async () => {
    // The zoom saved above goes back to 1 with its shortcut, so that the
    // pointer's pixels are the layout's.
    await page.locator('body').click({position: {x: 700, y: 700}});
    await page.keyboard.press('Control+0');
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--app-zoom') === '1');
    const handle = page.getByTestId('sidebar-handle');
    const box = await handle.boundingBox();
    await page.mouse.move(box.x + 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(400, box.y + 200, {steps: 5});
    await page.mouse.up();
    const width = async () => (await page.getByTestId('binder-sidebar').boundingBox()).width;
    assert.equal(await width(), 352);
    // The edge ends under the pointer: the activity bar is the 48 pixels the drag counts.
    const sidebar = await page.getByTestId('binder-sidebar').boundingBox();
    assert.equal(sidebar.x + sidebar.width, 400);
    assert.equal((await storedSettings((s) => s.sidebarWidth === 352)).sidebarWidth, 352);
    await stop();
    await start();
    await page.getByTestId('binder-sidebar').waitFor();
    assert.equal(await width(), 352);
  });

  test('the debugger window shows the machines, their transitions and the flow log', async () => {
    // The menu's action reaches the page as "open-debug-fsm"; the page opens
    // the debugger's address, whose token only reads.
    const opened = page.waitForEvent('popup');
    const response = await fetch(`http://127.0.0.1:${address.port}/emit/open-debug-fsm`, {
      method: 'POST',
      headers: {Authorization: `Bearer ${address.token}`, 'Content-Type': 'application/json'},
      body: 'null',
    });
    assert.equal(response.status, 204);
    const debug = await opened;
    const tokens = new Set();
    debug.on('request', (request) => {
      const bearer = request.headers().authorization;
      if (request.url().includes('/ipc/') && bearer) tokens.add(bearer.slice('Bearer '.length));
    });
    // Its calls on its socket carry the token in the socket's address.
    debug.on('websocket', (socket) => tokens.add(new URL(socket.url()).searchParams.get('token')));
    await debug.getByTestId('fsm-card-app').waitFor();
    await debug.getByTestId('fsm-status').filter({hasText: /^Synced: /}).waitFor();
    assert.equal(tokens.size, 1);
    const [token] = tokens;
    assert.notEqual(token, address.token);
    for (const [name, args] of [['cmd_save_config_file', {name: 'x.json', value: '{}'}],
                                ['send_fsm_event', {fsmId: 'app', event: 'X'}]]) {
      const refused = await fetch(`http://127.0.0.1:${address.port}/ipc/${name}`, {
        method: 'POST',
        headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
        body: JSON.stringify(args),
      });
      assert.equal(refused.status, 400);
      assert.equal(await refused.text(), `The debugger window only reads: ${name} is refused there`);
    }
    assert.equal(await debug.getByTestId('fsm-current-app').textContent(), 'Main');
    assert.equal(await debug.getByTestId('fsm-current-ui_panel').textContent(), 'Main');
    // The window takes the stored language a moment after it opens.
    await debug.getByTestId('fsm-status').filter({hasText: /^Synced: \d{1,2}:\d{2}:\d{2}$/}).waitFor();
    await debug.getByTestId('fsm-logs-toggle').click();
    await debug.getByTestId('fsm-flow-log').waitFor();
    await debug.waitForTimeout(300);
    await debug.screenshot({path: join(shots, 'debugger.png')});
    await debug.close();
    await page.bringToFront();
  });

  test('two quick clicks on the update check run one check, which reports its failure', async () => {
    const before = (log().match(/Starting manual update check/g) ?? []).length;
    await page.getByTestId('activity-updater').dblclick();
    await logged(/Update check failed: /, 1);
    await page.waitForTimeout(700);
    const lines = log().split('\n').filter((l) => /update/i.test(l));
    assert.equal((log().match(/Starting manual update check/g) ?? []).length, before + 1, lines.join('\n'));
    assert.equal(await page.getByTestId('activity-binder').getAttribute('aria-pressed'), 'true');
    // Said in the writer's language, the core's words beneath.
    const told = page.getByTestId('page-dialog');
    assert.match(await told.textContent(), /The update server could not be reached\..*Update check failed: /s);
    await shot('update-check');
    await told.getByTestId('page-dialog-ok').click();
    await told.waitFor({state: 'detached'});
  });
  // Every screen of the workspace, each as the writer reaches it: what to
  // click, what shows once it is there, and which boxes to look at.
  const workspaceScreens = [
    {name: 'binder', open: ['activity-binder'], shows: 'status-bar'},
    {name: 'status-items', open: ['status-customise'], shows: 'status-customise-menu', close: ['status-customise']},
    {name: 'todo', open: ['activity-todo'], shows: 'side-drawer', close: ['activity-todo']},
    {name: 'schedule', open: ['activity-schedule'], shows: 'side-drawer', close: ['activity-schedule']},
    {name: 'multi-bind', open: ['activity-multi-bind'], shows: 'activity-multi-bind'},
    {name: 'assets', open: ['activity-assets'], shows: 'activity-assets'},
    {name: 'activity-home', open: ['activity-analytics'], shows: 'activity-panel'},
    {name: 'activity-history', open: ['activity-analytics', 'activity-tab-history'], shows: 'history-total'},
    {name: 'export-plans', open: ['activity-convert'], shows: 'activity-convert'},
    ...['language', 'theme', 'accessibility', 'call'].map((c) => (
      {name: `settings-${c}`, open: ['activity-settings', `settings-category-${c}`], shows: `settings-section-${c}`})),
    // Reached from the Settings panel: the browser has no native menu.
    {name: 'credits', open: ['activity-settings', 'settings-credits'], shows: 'credits-dialog', close: ['credits-close']},
  ];
  const glassScreens = ['binder', 'status-items', 'todo', 'settings-theme', 'credits'];
  const frame = ['[data-testid="main-app"]', '[role="dialog"]', '[data-testid="credits-dialog"]'];
  const oneLine = '[data-testid="status-bar"], [data-testid="project-header"], [data-testid="activity-left"], [data-testid="activity-right"]';

  test('every screen fits a laptop window in both languages and skins, with no word broken', async () => {
    const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    folders.works = tempFolder('vp-e2e-ui-works-');
    folders.cliData = tempFolder('vp-e2e-ui-cli-');
    const project = importBook(folders.works.path, 'kitahara-hakushu_omoide.txt', {...env, XDG_DATA_HOME: folders.cliData.path});
    const {nodeId} = textNodes(project)[1];
    await call('cmd_open_project', {path: project});
    await call('cmd_lock_project', {path: project});
    await call('add_to_recent', {name: 'e2e', path: project});
    await call('update_recent_node', {path: project, nodeId});
    await call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_START'});
    await call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_SUCCESS'});
    await page.locator(`[data-testid="editor-pane"][data-node-id="${nodeId}"] [data-testid="manuscript-editor"]`).waitFor();
    // Two contests, one of them counted: the page count at its longest.
    await page.getByTestId('activity-settings').click();
    await page.getByTestId('settings-category-call').click();
    const calls = page.locator('[data-testid^="settings-call-"]');
    await calls.nth(0).click();
    await calls.nth(1).click();
    await page.getByTestId('settings-save').click();
    await page.getByTestId('activity-binder').click();
    await page.getByTestId('page-count').selectOption({index: 1});

    const faults = [];
    const click = async (id) => page.getByTestId(id).first().click();
    for (const size of fitSizes) {
      await page.setViewportSize(size);
      for (const language of ['ja', 'en']) {
        for (const skin of ['default', 'liquid-glass']) {
          await click('activity-settings');
          await click('settings-category-language');
          await click(`settings-language-${language}`);
          await click('settings-category-theme');
          await click(`settings-skin-${skin}`);
          await click('settings-save');
          await page.waitForFunction((l) => document.documentElement.lang === l, language);
          const rootSize = await page.evaluate(() => getComputedStyle(document.documentElement).fontSize);
          if (rootSize !== '16px') faults.push(`the root font size is ${rootSize}`);
          for (const screen of workspaceScreens) {
            // The second skin draws the same boxes in other colours and
            // glass: the screens with its own borders and blur are enough.
            if (skin !== 'default' && !glassScreens.includes(screen.name)) continue;
            for (const id of screen.open ?? []) await click(id);
            await page.getByTestId(screen.shows).first().waitFor();
            const where = `${size.width}×${size.height} ${language} ${skin} ${screen.name}`;
            await page.waitForTimeout(150);
            for (const fault of await page.evaluate(([f, s, l]) => new Function(`return (${f})`)()(s, l),
                                                    [misfitsInPage.toString(), frame, oneLine])) {
              faults.push(`${where}: ${fault}`);
            }
            await page.screenshot({path: join(shots, `fit-${size.width}-${language}-${skin}-${screen.name}.png`)});
            for (const id of screen.close ?? []) await click(id);
          }
        }
      }
    }
    await click('activity-binder');
    const bar = await page.getByTestId('status-bar').boundingBox();
    assert.equal(bar.height, 40, 'the status bar is 40 px high');
    assert.deepEqual(faults, []);
  });
});

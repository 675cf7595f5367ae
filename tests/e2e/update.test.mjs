// The update check of the program's page against a local HTTPS server with a
// throw-away certificate: an offered update that the user declines, no newer
// version, and a manifest that is no manifest. The native dialogs are the
// loopback backend's; the test answers them from the page's side.

import assert from 'node:assert/strict';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {appProgram, buildDir, chromiumArgs, localHttps, startServing, tempFolder, uiRequire} from './support.mjs';

const {chromium} = uiRequire('playwright-core');
const shots = process.env.VP_E2E_SHOTS ?? join(buildDir, 'e2e-shots');
mkdirSync(shots, {recursive: true});

describe('the update check against a local manifest', () => {
  let folders;
  let server;
  let manifest = '';
  let program;
  let browser;
  let page;
  let dialogs = [];

  const firstStart = {
    settings: {language: 'ja', hasSelectedLanguage: true, uiStyle: 'flat', hasSelectedSkin: true},
  };

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-upd-data-'),
      run: tempFolder('vp-e2e-upd-run-'),
      tls: tempFolder('vp-e2e-upd-tls-'),
      profile: tempFolder('vp-e2e-upd-chromium-'),
    };
    server = await localHttps(folders.tls.path, (req, res) => {
      res.writeHead(200, {'Content-Type': 'application/json'});
      res.end(manifest);
    });
    const endpoint = `${server.url}/manifest.json`;

    // A returning user: the pickers are behind them; the agreement is shown.
    const app = join(folders.data.path, 'com.virako.pennwick');
    mkdirSync(app, {recursive: true});
    writeFileSync(join(app, 'settings.json'), JSON.stringify(firstStart));
    program = startServing(appProgram, [], {
      XDG_DATA_HOME: folders.data.path,
      XDG_RUNTIME_DIR: folders.run.path,
      VIRAKO_PENNWICK_UPDATER_ENDPOINT: endpoint,
      VIRAKO_PENNWICK_TRUSTED_CA: server.cert,
    });
    const address = await program.address;
    browser = await chromium.launchPersistentContext(folders.profile.path, {
      executablePath: '/usr/bin/chromium',
      args: chromiumArgs,
      viewport: {width: 1200, height: 760},
    });
    page = browser.pages()[0] ?? (await browser.newPage());
    // Every native dialog the page asks for is noted and declined, whether
    // it is posted or sent on the page's socket.
    const decline = (dialog, args) => {
      dialogs.push({dialog, ...args});
      return dialog === 'ask' ? false : null;
    };
    await page.route(/\/ipc\/plugin%3Adialog%7C(message|ask)$/, async (route) => {
      const dialog = route.request().url().endsWith('ask') ? 'ask' : 'message';
      await route.fulfill({status: 200, contentType: 'application/json',
                           body: JSON.stringify(decline(dialog, route.request().postDataJSON()))});
    });
    await page.routeWebSocket(/\/socket\?/, (socket) => {
      const program = socket.connectToServer();
      socket.onMessage((message) => {
        const call = JSON.parse(message);
        const dialog = /^plugin:dialog\|(message|ask)$/.exec(call.name)?.[1];
        if (dialog === undefined) return program.send(message);
        socket.send(JSON.stringify({id: call.id, ok: true, value: decline(dialog, call.args)}));
      });
    });
    await page.goto(address.url);
    await page.getByTestId('legal-dialog').waitFor();
    await page.getByTestId('accept-terms').check();
    await page.getByTestId('accept-privacy').check();
    await page.getByTestId('legal-confirm').click();
    await page.getByTestId('main-app').waitFor();
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    await server?.close();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  // Runs one check and gives the dialogs it showed.
  async function check(body) {
    manifest = body;
    dialogs = [];
    await page.getByTestId('activity-updater').click();
    for (let i = 0; i < 100 && dialogs.length === 0; i++) await page.waitForTimeout(100);
    await page.waitForTimeout(1200);
    return dialogs;
  }

  const offered = (version) => JSON.stringify({
    version,
    notes: 'notes',
    url: 'https://127.0.0.1/virako-pennwick.tar.gz',
    signature: 'dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZQpSV1FBQUFBQQo=',
  });

  test('an offered update is asked about, and declining it installs nothing', async () => {
    const shown = await check(offered('9.9.9'));
    assert.equal(shown.length, 1);
    assert.equal(shown[0].dialog, 'ask');
    assert.equal(shown[0].kind, 'info');
    assert.equal(shown[0].title, 'アップデート確認');
    assert.match(shown[0].message, /^新しいバージョン \(9\.9\.9\) が見つかりました。\n現在のバージョン: 0\.0\.1\n/);
    assert.equal(shown[0].okLabel, 'はい');
    assert.equal(shown[0].cancelLabel, 'いいえ');
    await page.screenshot({path: join(shots, 'update-offered.png')});
  });

  test('no newer version says the running one is up to date', async () => {
    const shown = await check(offered('0.0.1'));
    assert.deepEqual(shown.map(({dialog, message, kind}) => [dialog, message, kind]),
                     [['message', '現在ご使用のバージョン (0.0.1) は最新です。', 'info']]);
  });

  test('a manifest that is no manifest ends in the error dialog', async () => {
    const shown = await check('this is not JSON');
    assert.equal(shown.length, 1);
    assert.equal(shown[0].dialog, 'message');
    assert.equal(shown[0].kind, 'error');
    assert.equal(shown[0].title, 'アップデート確認');
    // The writer's sentence first, the core's own words beneath it.
    assert.match(shown[0].message, /^アップデートサーバーの返した情報を読み取れませんでした。\n\nUpdate check failed: the manifest is no JSON object/);
  });
});

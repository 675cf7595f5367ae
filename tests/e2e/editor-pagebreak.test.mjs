// An imported book's page breaks in Chromium against the loopback backend:
// one written in the book's own form (［＃改丁］) shows as the editor's page
// break like a plain one, not as a block that cannot be edited, and a save
// after typing beside it keeps its notation. A screenshot goes to
// VP_E2E_SHOTS when it is set.

import assert from 'node:assert/strict';
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {importBook, readJson, Session, textNodes} from './editor_support.mjs';
import {tempFolder} from './support.mjs';

describe('an imported page break', () => {
  let folders;
  let env;
  let session;

  before(() => {
    folders = {
      data: tempFolder('vp-e2e-pagebreak-data-'),
      run: tempFolder('vp-e2e-pagebreak-run-'),
      home: tempFolder('vp-e2e-pagebreak-home-'),
      profile: tempFolder('vp-e2e-pagebreak-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  test('with its own notation is the editor\'s page break and keeps the notation', async () => {
    const source = join(folders.home.path, 'kaicho.txt');
    writeFileSync(source, '改丁の本\n著者\n\n一の段。\n［＃改丁］\n二の段。\n［＃改ページ］\n三の段。\n');
    const project = importBook(join(folders.home.path, 'book'), 'kaicho.txt', env, source);
    const [chapter] = textNodes(project);
    const elements = () => readJson(chapter.file).content.data;
    const breaks = () => elements().filter((e) => e.node.type === 'page_break').map((e) => e.attributes);
    assert.deepEqual(breaks().map((a) => a.extra), [{aozora: '［＃改丁］'}, {}]);
    const stored = readFileSync(chapter.file);

    session = await Session.start(env, folders.profile.path);
    await session.openProject(project, chapter.nodeId);
    const editor = session.page.locator('[data-testid="manuscript-editor"]');
    await editor.locator('.editor-page-break').nth(1).waitFor();
    assert.deepEqual(await editor.locator('.editor-page-break').allTextContents(), ['改ページ', '改ページ']);
    assert.equal(await editor.locator('.editor-opaque-block').count(), 0, 'a page break shown as a carried block');
    if (process.env.VP_E2E_SHOTS) {
      await session.page.screenshot({path: join(process.env.VP_E2E_SHOTS, 'editor-imported-page-break.png')});
    }
    assert.equal(await session.saveByShortcut(), false, 'an untouched chapter was written');
    assert.deepEqual(readFileSync(chapter.file), stored);

    await editor.locator('p', {hasText: '二の段。'}).click();
    await session.page.keyboard.press('End');
    await session.typeAndWait('続き');
    assert.equal(await session.saveByShortcut(), true);
    await session.closeProject();
    assert.ok(elements().some((e) => JSON.stringify(e.node).includes('二の段。続き')));
    assert.deepEqual(breaks().map((a) => a.extra), [{aozora: '［＃改丁］'}, {}]);
  });
});

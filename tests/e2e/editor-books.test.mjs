// Every chapter of three Aozora Bunko books, imported with the program's own
// command line, is opened in the editor in Chromium against the loopback
// backend and saved unchanged: every node file must stay byte for byte as it
// was, and the core writes none of them.

import assert from 'node:assert/strict';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {everyKindChapter, importBook, nodeFiles, Session, textNodes} from './editor_support.mjs';
import {tempFolder} from './support.mjs';

const books = ['izumi-kyoka_nihonbashi.txt', 'kitahara-hakushu_omoide.txt', 'nagatsuka-takashi_tsuchi.txt'];
const shots = process.env.VP_E2E_SHOTS ?? null;

describe('every chapter saved unchanged', () => {
  let folders;
  let env;
  let projects;
  let session;

  before(async () => {
    folders = {
      data: tempFolder('vp-e2e-books-data-'),
      run: tempFolder('vp-e2e-books-run-'),
      projects: tempFolder('vp-e2e-books-projects-'),
      profile: tempFolder('vp-e2e-books-chromium-'),
    };
    env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
    projects = books.map((book) => importBook(folders.projects.path, book, env));
    session = await Session.start(env, folders.profile.path);
  });

  after(async () => {
    await session?.stop();
    for (const folder of Object.values(folders ?? {})) folder.remove();
  });

  for (const [index, book] of books.entries()) {
    test(`every chapter of ${book} saved unchanged stays byte-identical`, async () => {
      const project = projects[index];
      const nodes = textNodes(project);
      assert.ok(nodes.length > 0, 'the import made text nodes');
      const files = nodeFiles(project);
      await session.openProject(project, nodes[0].nodeId);
      const written = [];
      for (const node of nodes) {
        await session.openNode(node.nodeId);
        await session.page.locator('[data-testid="manuscript-editor"]').click({position: {x: 5, y: 5}});
        if (await session.saveByShortcut()) written.push(node.nodeId);
      }
      if (shots && index === 0) {
        await session.openNode(nodes[0].nodeId);
        await session.page.screenshot({path: join(shots, 'editor-chapter.png')});
      }
      await session.closeProject();
      assert.deepEqual(written, [], 'the core wrote chapters nobody changed');
      const after = nodeFiles(project);
      assert.deepEqual(Object.keys(after), Object.keys(files));
      for (const name of Object.keys(files)) assert.ok(after[name].equals(files[name]), `${name} changed`);
    });
  }
  test('a node of every stored kind saved unchanged stays byte-identical', async () => {
    // A folder of its own: the chapters test above made this book's project.
    const project = importBook(join(folders.projects.path, 'every-kind'), 'izumi-kyoka_nihonbashi.txt', env);
    const chapter = everyKindChapter(project);
    assert.equal(chapter.kinds.size, 27);
    const files = nodeFiles(project);
    await session.openProject(project, chapter.nodeId);
    await session.page.locator('[data-testid="manuscript-editor"]').click({position: {x: 5, y: 5}});
    assert.equal(await session.saveByShortcut(), false, 'the node was written');
    await session.closeProject();
    const after = nodeFiles(project);
    for (const name of Object.keys(files)) assert.ok(after[name].equals(files[name]), `${name} changed`);
  });

});

// What the editor's end-to-end tests and its benchmark share: projects made
// with the program's own command line, and a browser session that opens
// them the way the project road does.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';

import {appProgram, chromiumArgs, eventually, root, startServing, uiRequire} from './support.mjs';

const {chromium} = uiRequire('playwright-core');

export function cli(args, env) {
  const run = spawnSync(appProgram, args, {env: {...process.env, ...env}, encoding: 'utf8'});
  assert.equal(run.status, 0, `${args.join(' ')}: ${run.stderr}${run.stdout}`);
  return run.stdout;
}

// A project folder holding one imported book.
export function importBook(folder, book, env, source = join(root, 'tests', 'fixtures', 'aozora', book)) {
  const name = book.replace(/\.txt$/, '');
  cli(['new', '-n', name, '-p', folder], env);
  const path = join(folder, name);
  cli(['import', '-f', source, '-p', path], env);
  return path;
}

export const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));

// The text nodes of a project in the order of its first bind: {nodeId, file}.
export function textNodes(project) {
  const binds = readdirSync(join(project, 'binds')).sort();
  const out = [];
  for (const name of binds) {
    const bind = readJson(join(project, 'binds', name));
    for (const [nodeId, node] of Object.entries(bind.nodes ?? {})) {
      if (!node.asset_id) continue;
      const meta = join(project, 'AssetMetadata', `${node.asset_id}.json`);
      if (!existsSync(meta)) continue;
      const asset = readJson(meta);
      if (asset.asset_type === 'text' || asset.asset_type === 'cjk') out.push({nodeId, file: join(project, asset.path)});
    }
    if (out.length > 0) return out;
  }
  return out;
}

export function nodeFiles(project) {
  const dir = join(project, 'nodes');
  return Object.fromEntries(readdirSync(dir).sort().map((name) => [name, readFileSync(join(dir, name))]));
}

export class Session {
  // `welcomed`: the language, skin and legal screens were answered in an
  // earlier run over the same data folder.
  static async start(env, profile, {welcomed = false} = {}) {
    const program = startServing(appProgram, [], env);
    const address = await program.address;
    const browser = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      args: chromiumArgs,
      viewport: {width: 1200, height: 860},
    });
    const page = browser.pages()[0] ?? (await browser.newPage());
    await page.goto(address.url.replace('/#', '/?e2e#'));
    for (const id of welcomed ? [] : ['language-next', 'skin-next', 'accept-terms', 'accept-privacy', 'legal-confirm']) {
      await page.getByTestId(id).click({timeout: 20000});
    }
    await page.getByTestId('main-app').waitFor({timeout: 20000});
    return new Session(program, browser, page, env);
  }

  constructor(program, browser, page, env) {
    Object.assign(this, {program, browser, page, env});
  }

  call(name, args = {}) {
    return this.page.evaluate(async ([name, args]) => {
      const token = sessionStorage.getItem('vp-loopback-token');
      const response = await fetch(`/ipc/${name}`, {
        method: 'POST',
        headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
        body: JSON.stringify(args),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`${name}: ${text}`);
      return JSON.parse(text);
    }, [name, args]);
  }

  // Opens the project the way its load road does, with `nodeId` as the node
  // the writer had open last.
  async openProject(path, nodeId) {
    await this.call('cmd_open_project', {path});
    await this.call('cmd_lock_project', {path});
    await this.call('add_to_recent', {name: 'e2e', path});
    await this.call('update_recent_node', {path, nodeId});
    await this.call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_START'});
    await this.call('send_fsm_event', {fsmId: 'project_io', event: 'LOAD_SUCCESS'});
    await this.editorShows();
  }

  async closeProject() {
    await this.call('send_fsm_event', {fsmId: 'project_io', event: 'CLOSE_PROJECT'});
    await this.call('cmd_unlock_project');
    await this.page.getByTestId('landing-screen').waitFor({timeout: 20000});
  }

  async editorShows() {
    await this.page.locator('[data-testid="manuscript-editor"]').waitFor({timeout: 20000});
  }

  async openNode(nodeId) {
    const before = await this.page.locator('[data-testid="editor-pane"]').count();
    await this.page.evaluate((id) => window.__vpOpenNode(id), nodeId);
    if (before === 0) await this.editorShows();
    await this.editorShows();
  }

  // Ctrl+S in the editor, as the writer saves; resolves with the core's
  // answer whether it wrote.
  async saveByShortcut() {
    const pane = this.page.locator('[data-testid="editor-pane"]');
    const before = Number(await pane.getAttribute('data-save-count'));
    await this.page.keyboard.press('Control+s');
    await eventually(async () => Number(await pane.getAttribute('data-save-count')) > before, 'the save ended');
    return (await pane.getAttribute('data-last-save-updated')) === 'true';
  }

  async stop() {
    await this.browser?.close().catch(() => undefined);
    await this.program?.stop();
  }
}


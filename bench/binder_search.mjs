// The binder's search box over a project of 5,000 chapters, in Chromium
// against the loopback backend: from the term handed on (the box's fixed
// 150 ms pause after the last key not counted) to the frame that shows the
// results, for a word found in most chapters. The yardstick, in the same run
// and alternated with it, is ripgrep over the same node files
// (`rg --fixed-strings --ignore-case`, its output written to a file, started
// without a shell); without ripgrep, `grep -F -i -r` (the line says which).
// Where the count of every other node comes after the rows on screen, it is
// let finish (untimed) before the yardstick's turn, and its time printed;
// so is that of the term typed a letter at a time, whose first letter's
// count is stopped rather than read to its end.
// Goal: within 2x of the yardstick.
//
//   node bench/binder_search.mjs [rounds]   (VP_BUILD_DIR picks the program)

import {spawnSync} from 'node:child_process';
import {closeSync, existsSync, mkdirSync, openSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {bindFiles} from '../tests/e2e/binder_support.mjs';
import {importBook, Session} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';
import {median} from './editor_chapter.mjs';
import {verdict} from './verdict.mjs';

const CHAPTERS = 5000;
const CHAPTER_CHARS = 2000;
const TERM = '勘次';
const SEARCH_DELAY_MS = 150;
const GOAL = 2;
const rounds = Number(process.argv[2] ?? 9);
// A folder to save pictures of the results in, at two window sizes in both
// languages, while every other node is counted and after.
const shots = process.env.VP_BENCH_SHOTS;

const rank = (i) => `0|${(100000 + i).toString(36).padStart(6, '0')}:`;
const uuid = (kind, i) => `0195726d-${kind}-7000-8000-${String(i).padStart(12, '0')}`;
const blockText = (value) =>
  Array.isArray(value) ? value.map(blockText).join('') : value && typeof value === 'object'
    ? (value.type === 'text' ? String(value.data ?? value.text ?? '') : Object.values(value).map(blockText).join(''))
    : '';

// The imported book's paragraphs dealt out, in order and over again, to
// 5,000 chapters of about 2,000 characters, each a node of its own in one
// flat bind; the book's own chapters go.
function bigProject(project) {
  const bind = bindFiles(project).find((b) => b.id !== 'trush' && Object.keys(b.nodes).length > 0);
  const blocks = [];
  for (const node of Object.values(bind.nodes)) {
    const file = join(project, 'nodes', `${node.asset_id}.json`);
    if (!existsSync(file)) continue;
    const content = JSON.parse(readFileSync(file, 'utf8')).content;
    for (const block of content.data ?? []) blocks.push({block, chars: blockText(block).length});
    rmSync(file);
    rmSync(join(project, 'AssetMetadata', `${node.asset_id}.json`), {force: true});
  }
  const nodes = {};
  const edges = [];
  const stamp = new Date().toISOString();
  let next = 0;
  for (let c = 0; c < CHAPTERS; c++) {
    const asset = uuid('aaaa', c);
    const data = [];
    for (let chars = 0; chars < CHAPTER_CHARS; next = (next + 1) % blocks.length) {
      data.push(blocks[next].block);
      chars += blocks[next].chars;
    }
    writeFileSync(join(project, 'nodes', `${asset}.json`),
                  JSON.stringify({id: asset, format_version: 1, content: {type: 'root', data}}, null, 2));
    writeFileSync(join(project, 'AssetMetadata', `${asset}.json`), JSON.stringify({
      id: asset, asset_type: 'cjk', kind: 'composite', source: 'managed', path: `nodes/${asset}.json`,
      title: `第${c + 1}章`, is_trashed: false, created_at: stamp, updated_at: stamp, meta: null,
    }, null, 2));
    const id = uuid('bbbb', c);
    nodes[id] = {id, asset_id: asset, link_type: 'primary', export_state: 'wip'};
    edges.push({parent: 'root', child: id, rank: rank(c)});
  }
  writeFileSync(join(project, 'binds', `${bind.id}.json`),
                JSON.stringify({...bind, nodes, edges, primary_asset_ids: Object.values(nodes).map((n) => n.asset_id)}));
  return {first: uuid('bbbb', 0)};
}

function yardstick(nodesFolder, out) {
  const rg = existsSync('/usr/bin/rg');
  const [program, args] = rg ? ['/usr/bin/rg', ['--fixed-strings', '--ignore-case', TERM, nodesFolder]]
    : ['grep', ['-F', '-i', '-r', TERM, nodesFolder]];
  return {
    name: rg ? 'ripgrep' : 'grep -F -i -r',
    run() {
      const fd = openSync(out, 'w');
      const start = process.hrtime.bigint();
      const done = spawnSync(program, args, {stdio: ['ignore', fd, 'ignore']});
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      closeSync(fd);
      if (done.status !== 0) throw new Error(`${program} found nothing (status ${done.status})`);
      return ms;
    },
  };
}

// Types the term (or empties the box) and waits for the frame that shows
// what it asked for: the results, with a match drawn, or the plain tree.
function typeAndPaint(page, term) {
  return page.evaluate((term) => new Promise((done) => {
    const box = document.querySelector('[data-testid="binder-search"]');
    const scroller = document.querySelector('[data-search-for]');
    const shown = () => scroller.getAttribute('data-search-for') === term &&
      (term === '' || document.querySelector('[data-testid="fragment-match"]') !== null);
    const start = performance.now();
    window.vpBenchTyped = start;
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
    });
    observer.observe(scroller, {attributes: true, childList: true, subtree: true});
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, term);
    box.dispatchEvent(new Event('input', {bubbles: true}));
  }), term);
}

// The rows on screen may come before the count of every other node: the
// count is waited for, untimed, before the box is emptied, so that it never
// shares the processors with the yardstick that follows. How long after the
// term it came.
function countedAfter(page) {
  return page.evaluate(() => new Promise((done) => {
    const scroller = document.querySelector('[data-search-for]');
    const check = () => {
      if (scroller.getAttribute('aria-busy') === 'true') return;
      observer.disconnect();
      done(performance.now() - window.vpBenchTyped);
    };
    const observer = new MutationObserver(check);
    observer.observe(scroller, {attributes: true});
    check();
  }));
}

const folders = {
  data: tempFolder('vp-bench-search-data-'),
  run: tempFolder('vp-bench-search-run-'),
  projects: tempFolder('vp-bench-search-projects-'),
  profile: tempFolder('vp-bench-search-chromium-'),
};
const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
let session;
try {
  const project = importBook(folders.projects.path, 'nagatsuka-takashi_tsuchi.txt', env);
  const {first} = bigProject(project);
  const nodesFolder = join(project, 'nodes');
  mkdirSync(join(folders.run.path, 'out'), {recursive: true});
  const yard = yardstick(nodesFolder, join(folders.run.path, 'out', 'rg.txt'));
  session = await Session.start(env, folders.profile.path);
  const {page} = session;
  for (const [name, args] of [
    ['cmd_open_project', {path: project}],
    ['cmd_lock_project', {path: project}],
    ['add_to_recent', {name: 'bench', path: project}],
    ['update_recent_node', {path: project, nodeId: first}],
    ['send_fsm_event', {fsmId: 'project_io', event: 'LOAD_START'}],
    ['send_fsm_event', {fsmId: 'project_io', event: 'LOAD_SUCCESS'}],
  ]) await session.call(name, args);
  await page.locator(`[data-testid="binder-row"][data-node-id="${first}"]`).waitFor({timeout: 60000});
  await page.getByTestId('binder-search').waitFor();

  // A warm-up of each (the page's code, the disk cache), then alternated rounds.
  await typeAndPaint(page, TERM);
  await typeAndPaint(page, '');
  yard.run();
  const painted = [];
  const counted = [];
  const yards = [];
  for (let r = 0; r < rounds; r++) {
    painted.push((await typeAndPaint(page, TERM)) - SEARCH_DELAY_MS);
    counted.push((await countedAfter(page)) - SEARCH_DELAY_MS);
    await typeAndPaint(page, '');
    yards.push(yard.run());
  }
  // The term typed a letter at a time, the second letter after the box's
  // pause: the first letter's count is left for the second's, which it
  // should not slow.
  const lettered = [];
  for (let r = 0; r < rounds; r++) {
    await typeAndPaint(page, TERM.slice(0, 1));
    await typeAndPaint(page, TERM);
    lettered.push((await countedAfter(page)) - SEARCH_DELAY_MS);
    await typeAndPaint(page, '');
  }
  if (shots) {
    const busy = () => page.evaluate(() => document.querySelector('[data-search-for]').getAttribute('aria-busy'));
    for (const language of ['ja', 'en']) {
      if (language === 'en') {
        await page.keyboard.press('Control+,');
        await page.getByTestId('settings-language-en').click();
        await page.getByTestId('settings-save').click();
        await page.getByTestId('settings-close').click();
      }
      for (const [width, height] of [[1024, 700], [1400, 900]]) {
        await page.setViewportSize({width, height});
        // While every other node is still being counted (far down, the rows
        // not yet counted), and after.
        await typeAndPaint(page, TERM);
        await page.evaluate(() => (document.querySelector('[data-search-for]').scrollTop = 400000));
        const counting = await busy();
        await page.screenshot({path: join(shots, `binder-search-${language}-${width}-counting-end.png`)});
        await page.evaluate(() => (document.querySelector('[data-search-for]').scrollTop = 0));
        await page.screenshot({path: join(shots, `binder-search-${language}-${width}-counting.png`)});
        const stillCounting = await busy();
        await countedAfter(page);
        await page.screenshot({path: join(shots, `binder-search-${language}-${width}.png`)});
        // Far down, before the paragraphs there have come.
        await page.evaluate(() => (document.querySelector('[data-search-for]').scrollTop = 400000));
        await page.screenshot({path: join(shots, `binder-search-${language}-${width}-scrolled.png`)});
        await page.evaluate(() => (document.querySelector('[data-search-for]').scrollTop = 0));
        const when = (busy) => (busy === 'true' ? 'while counting' : 'after the count');
        console.log(`pictures at ${width}x${height} in ${language}: the end ${when(counting)}, the top ${when(stillCounting)}`);
        await typeAndPaint(page, '');
      }
    }
  }
  // The core's replies alone, as the page receives them: the whole list at
  // once, and the binder's two first calls (the first rows' paragraphs, and
  // every node's count).
  const reply = (name, args) => page.evaluate(async ([name, args]) => {
    const token = sessionStorage.getItem('vp-loopback-token');
    const start = performance.now();
    const response = await fetch(`/ipc/${name}`, {
      method: 'POST',
      headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
      body: JSON.stringify(args),
    });
    const text = await response.text();
    return {ms: performance.now() - start, bytes: text.length, ok: response.ok, value: response.ok ? JSON.parse(text) : text};
  }, [name, args]);
  const whole = await reply('cmd_search_project', {query: TERM});
  const full = {...whole, nodes: whole.value.length, fragments: whole.value.reduce((n, r) => n + r.fragments.length, 0)};
  const firstIds = Array.from({length: 40}, (_, i) => [uuid('aaaa', i), uuid('bbbb', i)]).flat();
  const medianReply = async (name, args) => {
    const replies = [];
    for (let r = 0; r < rounds; r++) replies.push(await reply(name, args));
    return {ms: median(replies.map((a) => a.ms)), bytes: replies[0].bytes};
  };
  const shown = await medianReply('cmd_search_project_nodes', {query: TERM, nodeIds: firstIds});
  const summary = await medianReply('cmd_search_project_summary', {query: TERM, detailed: [], counted: firstIds});
  // The same count stopped 50 ms after it was asked: how long until it gives up.
  const stoppedAfter = [];
  for (let r = 0; r < rounds; r++) {
    const ticket = `bench-${r}`;
    const asked = reply('cmd_search_project_summary', {query: TERM, detailed: [], counted: firstIds, ticket});
    await new Promise((done) => setTimeout(done, 50));
    await reply('cmd_stop_search_count', {ticket});
    const {ms, ok, value} = await asked;
    if (ok) throw new Error('the stopped count answered in full');
    if (!/stopped/.test(value)) throw new Error(`the stopped count failed otherwise: ${value}`);
    stoppedAfter.push(ms);
  }
  const names = readdirSync(nodesFolder);
  const files = names.length;
  // The search reads and parses every byte where ripgrep only scans them:
  // the volume, not the count of files, sets both figures.
  const megabytes = names.reduce((n, name) => n + statSync(join(nodesFolder, name)).size, 0) / 1e6;
  const p = median(painted);
  const y = median(yards);
  console.log(`binder search, ${files} node files (${megabytes.toFixed(0)} MB), a word in ${full.nodes} of them (${full.fragments} occurrences)`);
  console.log(`the whole result list as one reply (cmd_search_project): ${full.ms.toFixed(1)} ms, ${(full.bytes / 1e6).toFixed(1)} MB`);
  console.log(`the first rows' paragraphs (cmd_search_project_nodes, 40 rows): median ${shown.ms.toFixed(1)} ms, ${(shown.bytes / 1e3).toFixed(0)} KB`);
  console.log(`every other node's count (cmd_search_project_summary): median ${summary.ms.toFixed(1)} ms, ${(summary.bytes / 1e3).toFixed(0)} KB`);
  console.log(`the same count stopped 50 ms after it was asked: refused after a median ${median(stoppedAfter).toFixed(1)} ms`);
  console.log(`yardstick ${yard.name} over the node files: median ${y.toFixed(1)} ms of ${rounds}`);
  console.log(`term handed on to every node counted (not timed against the yardstick): median ${median(counted).toFixed(1)} ms of ${rounds}`);
  console.log(`the term typed a letter at a time, its second letter handed on to every node counted (not timed against the yardstick): median ${median(lettered).toFixed(1)} ms of ${rounds}`);
  console.log(`term handed on to results painted: median ${p.toFixed(1)} ms of ${rounds}; ` +
              `ratio ${(p / y).toFixed(2)} (goal <= ${GOAL}x): ${verdict(p / y, GOAL, `binder search painted, ${CHAPTERS} chapters / ${yard.name}`, 'x')}`);
} catch (error) {
  if (shots) await session?.page.screenshot({path: join(shots, 'binder-search-failed.png')});
  throw error;
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

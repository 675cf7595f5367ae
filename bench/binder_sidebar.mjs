// The binder sidebar on a bind of 5,000 nodes (50 chapters of 99 sections),
// in Chromium against the loopback backend: choosing the bind to its first
// painted tree (goal ≤ 200 ms) and a pointer move during a drag to its
// painted frame (goal ≤ 16 ms median). The yardstick, measured in the same
// run, is the core's own listing of the same tree (`cmd_load_bind` over the
// same loopback, as the page calls it).
//
//   node bench/binder_sidebar.mjs            (VP_BUILD_DIR picks the program)

import {writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {bindFiles} from '../tests/e2e/binder_support.mjs';
import {importBook, Session, textNodes} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';
import {median, verdict} from './editor_chapter.mjs';

const CHAPTERS = 50;
const PER_CHAPTER = 99;
const NODES = CHAPTERS * (PER_CHAPTER + 1);
const RUNS = 5;

const rank = (i) => `0|${(100000 + i).toString(36).padStart(6, '0')}:`;

// The imported book's bind grown to 5,000 nodes; the nodes share the book's
// assets, as nodes of several binds do.
function growBind(project, textNodeId) {
  const bind = bindFiles(project).find((b) => b.id !== 'trush' && Object.keys(b.nodes).length > 0);
  const textAsset = bind.nodes[textNodeId].asset_id;
  const assets = Object.values(bind.nodes).map((n) => n.asset_id);
  const nodes = {};
  const edges = [];
  let n = 0;
  const add = (parent, i) => {
    const id = `bench-${n}`;
    nodes[id] = {id, asset_id: assets[n % assets.length], link_type: 'primary', export_state: 'wip'};
    edges.push({parent, child: id, rank: rank(i)});
    n += 1;
    return id;
  };
  for (let c = 0; c < CHAPTERS; c++) {
    const chapter = add('root', c);
    for (let s = 0; s < PER_CHAPTER; s++) add(chapter, s);
  }
  writeFileSync(join(project, 'binds', `${bind.id}.json`), JSON.stringify({...bind, nodes, edges, primary_asset_ids: [...new Set(assets)]}));
  return {id: bind.id, open: Object.values(nodes).find((node) => node.asset_id === textAsset).id};
}

const folders = {
  data: tempFolder('vp-bench-binder-data-'),
  run: tempFolder('vp-bench-binder-run-'),
  projects: tempFolder('vp-bench-binder-projects-'),
  profile: tempFolder('vp-bench-binder-chromium-'),
};
const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path};
let session;
try {
  const project = importBook(folders.projects.path, 'izumi-kyoka_nihonbashi.txt', env);
  const grown = growBind(project, textNodes(project)[0].nodeId);
  const big = grown.id;
  session = await Session.start(env, folders.profile.path);
  const {page} = session;
  // Opened as the load road opens it; the timing is the binder's, not the editor's.
  for (const [name, args] of [
    ['cmd_open_project', {path: project}],
    ['cmd_lock_project', {path: project}],
    ['add_to_recent', {name: 'bench', path: project}],
    ['update_recent_node', {path: project, nodeId: grown.open}],
    ['send_fsm_event', {fsmId: 'project_io', event: 'LOAD_START'}],
    ['send_fsm_event', {fsmId: 'project_io', event: 'LOAD_SUCCESS'}],
  ]) await session.call(name, args);
  await page.locator('[data-node-id="bench-5"]').waitFor({timeout: 60000});
  const other = (await session.call('cmd_list_binds')).find((b) => b.id !== big).id;

  // Choosing the bind: from the click on its entry to the frame that shows
  // its rows.
  const paints = [];
  const listings = [];
  for (let run = 0; run < RUNS; run++) {
    for (const id of [other, big]) {
      await page.getByTestId('bind-chooser').click();
      const choice = page.locator(`[data-testid="bind-choice"][data-bind-id="${id}"]`);
      await choice.waitFor();
      if (id === big) {
        await page.evaluate(() => {
          window.__paint = null;
          document.addEventListener('click', (event) => {
            const start = event.timeStamp;
            const check = () => {
              if (document.querySelector('[data-node-id="bench-5"]')) {
                requestAnimationFrame(() => setTimeout(() => (window.__paint = performance.now() - start), 0));
              } else {
                requestAnimationFrame(check);
              }
            };
            requestAnimationFrame(check);
          }, {capture: true, once: true});
        });
      }
      await choice.click();
      if (id === big) paints.push(await page.waitForFunction(() => window.__paint).then((h) => h.jsonValue()));
      else await page.locator('[data-node-id="bench-5"]').waitFor({state: 'detached'});
    }
    listings.push(await page.evaluate(async (bindId) => {
      const token = sessionStorage.getItem('vp-loopback-token');
      const start = performance.now();
      const response = await fetch('/ipc/cmd_load_bind', {
        method: 'POST',
        headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
        body: JSON.stringify({bindId}),
      });
      await response.json();
      return performance.now() - start;
    }, big));
  }

  // A drag over the tree: each pointer move to the frame after it.
  const row = page.locator('[data-node-id="bench-3"]');
  const box = await row.boundingBox();
  await page.evaluate(() => {
    window.__moves = [];
    document.addEventListener('pointermove', (event) => {
      if (event.buttons === 0) return;
      const start = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__moves.push(performance.now() - start), 0));
    });
  });
  await page.mouse.move(box.x + 100, box.y + box.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 60; i++) {
    await page.mouse.move(box.x + 100 + (i % 3) * 12, box.y + box.height / 2 + i * 9);
    await new Promise((r) => setTimeout(r, 20));
  }
  await page.mouse.up();
  const moves = (await page.evaluate(() => window.__moves)).slice(5);

  const paint = median(paints);
  const listing = median(listings);
  const move = median(moves);
  console.log(`binder sidebar, ${NODES} nodes`);
  console.log(`first paint: median ${paint.toFixed(1)} ms of ${RUNS} (goal ≤ 200 ms): ${verdict(paint, 200, 'binder first paint, 5,000 nodes')}; ` +
              `ratio ${(paint / listing).toFixed(2)} against the core's listing of the same tree (${listing.toFixed(1)} ms)`);
  console.log(`drag frame: median ${move.toFixed(1)} ms over ${moves.length} moves (goal ≤ 16 ms): ${verdict(move, 16, 'binder drag frame, median')}; ` +
              `ratio ${(move / listing).toFixed(2)} against the core's listing`);
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

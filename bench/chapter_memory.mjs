// Memory left behind by opening chapters one after another: a book of 51
// chapters of 1,000 characters, the first opened with the project, then the
// other 50 opened in turn from the binder's own open (as a click on a row
// does). The figure is the memory after the 50th chapter against the memory
// after the first (goal: within 20 MB more).
//
//   node bench/chapter_memory.mjs                 Chromium over loopback: the
//       page's JavaScript heap after a collection, and its DOM counters
//   xvfb-run -a node bench/chapter_memory.mjs --window
//       the real window: proportional set size (PSS) of the program and every
//       process under it (the web process is most of it), the goal judged on
//       its anonymous part, beside the document's element count and that
//       part for each process by name, the largest one's split by kind of
//       mapping (C library malloc, compiled JavaScript, the engine's own
//       heaps, copies of files); and the anonymous part once more after half
//       a minute untouched
//
// VP_BUILD_DIR picks the program.
//
// The window's figure is one reading of a sawtooth. Each chapter opened makes
// garbage of the one before; the engine's young collections move what is
// alive at the time into the old part (about 3 MB each time, the open
// chapter's among it), and only a full collection, which it starts when the
// old part reaches about twice the young one, frees those: the engine heaps
// rise by 40-60 MB between two full collections and drop back, so that the
// reading lands anywhere from about 40 MB to 130 MB after the same 50 opens.
// With full collections forced at every 10 % of growth
// (JSC_useGenerationalGC=false JSC_smallHeapGrowthFactor=1.1
// JSC_mediumHeapGrowthFactor=1.1 JSC_largeHeapSize=8388608, for diagnosis
// only) the page's live heap stays at 16–21 MB over the 50 opens and the
// figure is about 36 MB (28 MB half a minute later): the web process's malloc
// arenas take some 7–9 MB more and its compiled code about 5 MB more over the
// first 50 opens and almost nothing over the next 50, and the engine heaps
// keep pages of the collected garbage a while before they give them back.

import {readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {importBook, Session, textNodes, WindowSession} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';
import {median, verdict} from './editor_chapter.mjs';

const CHAPTERS = 51;
const CHARS = 1000;
const GOAL_MB = 20;
const REST_MS = 30000;
const inWindow = process.argv.includes('--window');

if (inWindow && !process.env.DISPLAY) {
  console.log('the real window needs a display: run under xvfb-run');
  process.exit(2);
}

function bookText() {
  const sentence = '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。';
  const lines = ['章の本', '著者', ''];
  for (let c = 1; c <= CHAPTERS; c++) {
    const heading = `第${c}章`;
    lines.push(`［＃３字下げ］${heading}［＃「${heading}」は中見出し］`);
    let count = 0;
    while (count < CHARS) {
      const paragraph = sentence.repeat(4).slice(0, 100);
      lines.push(paragraph);
      count += paragraph.length;
    }
    lines.push('');
  }
  return lines.join('\r\n') + '\r\n';
}

// Proportional set size, in MB, of `pid` and every process under it, and
// its anonymous part: the libraries' pages count in the first by how many
// processes on the machine map them at the time, so that others' browsers
// starting or ending move it by tens of MB between two reads of ours; the
// second is the memory these processes made for themselves.
function treePss(pid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent] of parents) {
      if (tree.has(parent) && !tree.has(child)) {
        tree.add(child);
        grew = true;
      }
    }
  }
  const kb = {pss: 0, anon: 0};
  const each = new Map();
  let largest = {anon: -1};
  for (const member of tree) {
    try {
      const lines = readFileSync(`/proc/${member}/smaps_rollup`, 'utf8').split('\n');
      const field = (name) => Number(lines.find((l) => l.startsWith(`${name}:`)).split(/\s+/)[1]);
      kb.pss += field('Pss');
      kb.anon += field('Pss_Anon');
      const name = readFileSync(`/proc/${member}/comm`, 'utf8').trim();
      each.set(name, (each.get(name) ?? 0) + field('Pss_Anon') / 1024);
      if (field('Pss_Anon') > largest.anon) largest = {anon: field('Pss_Anon'), pid: member, name};
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  let kinds;
  try {
    kinds = largest.pid === undefined ? undefined : {name: largest.name, ...anonKinds(largest.pid)};
  } catch {
    // Gone meanwhile.
  }
  return {pss: kb.pss / 1024, anon: kb.anon / 1024, each, kinds};
}

// The anonymous memory of `pid` in MB by kind of mapping: the C library's
// malloc (its main heap and the 64 MB arenas its threads take), executable
// anonymous pages (the JavaScript engine's compiled code), the rest of the
// unnamed mappings (the JavaScript heap and WebKit's own allocator, which
// reserve and commit their own regions), and pages written in mappings of
// files. A growth in the third is garbage the JavaScript collector has not
// taken yet as often as a leak; one in the first is the threads' arenas.
const ARENA = 64 * 1024 * 1024;
function anonKinds(pid) {
  const kb = {malloc: 0, jit: 0, engine: 0, files: 0};
  const maps = [];
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      maps.push({start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`), perms: head[3], name: head[4].trim(), anon: 0});
    } else if (line.startsWith('Anonymous:') && maps.length > 0) {
      maps.at(-1).anon = Number(line.split(/\s+/)[1]);
    }
  }
  const arena = BigInt(ARENA);
  maps.forEach((m, i) => {
    const next = maps[i + 1];
    // An arena is a 64 MB aligned reservation: its written part, then the
    // rest of it inaccessible (or all of it written).
    const isArena = m.start % arena === 0n && m.perms === 'rw-p' && !m.name &&
      (m.end - m.start === arena || (next?.perms === '---p' && next.end - m.start === arena));
    if (m.name === '[heap]' || isArena) kb.malloc += m.anon;
    else if (m.name) kb.files += m.anon;
    else if (m.perms.includes('x')) kb.jit += m.anon;
    else kb.engine += m.anon;
  });
  return Object.fromEntries(Object.entries(kb).map(([k, v]) => [k, v / 1024]));
}

function describeKinds(k) {
  return `malloc ${k.malloc.toFixed(1)}, compiled code ${k.jit.toFixed(1)}, engine heaps ${k.engine.toFixed(1)}, in file mappings ${k.files.toFixed(1)}`;
}

// Which of the processes holds the anonymous memory, by name, so that a
// growth can be laid at the web process, the network process or the program.
function byProcess(reading) {
  return [...reading.each].map(([name, mb]) => `${name} ${mb.toFixed(1)}`).join(', ');
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const folders = {
  data: tempFolder('vp-bench-chapmem-data-'),
  run: tempFolder('vp-bench-chapmem-run-'),
  home: tempFolder('vp-bench-chapmem-home-'),
  projects: tempFolder('vp-bench-chapmem-projects-'),
  profile: tempFolder('vp-bench-chapmem-chromium-'),
};
const env = {XDG_DATA_HOME: folders.data.path, XDG_RUNTIME_DIR: folders.run.path, HOME: folders.home.path};
let session;
try {
  const source = join(folders.projects.path, 'chapters.txt');
  writeFileSync(source, bookText());
  const project = importBook(folders.projects.path, 'chapters.txt', env, source);
  const chapters = textNodes(project).map((n) => n.nodeId);
  if (chapters.length < CHAPTERS) throw new Error(`the import made ${chapters.length} chapters, not ${CHAPTERS}`);
  const shown = (id) => `[data-testid="editor-pane"][data-node-id="${id}"] [data-testid="manuscript-editor"]`;

  let open;
  let measure;
  if (inWindow) {
    session = await WindowSession.start(env);
    const first = await session.find('[data-testid="language-next"], [data-testid="landing-screen"], [data-testid="editor-pane"]');
    if ((await first.getAttribute('data-testid')) === 'language-next') await session.passStartScreens();
    await session.openProject(project, chapters[0]);
    // A click on the chapter's row in the binder, as a writer opens it.
    open = async (id) => {
      await session.driver.executeScript((node) => {
        const label = document.querySelector(`[data-testid="binder-row"][data-node-id="${node}"] [data-testid="row-label"]`);
        label.scrollIntoView({block: 'center'});
        label.click();
      }, id);
      await session.find(shown(id));
    };
    // The web process collects by itself; the figure is read once it has
    // had a moment to, three times, and the middle one kept.
    measure = async () => {
      const reads = [];
      for (let i = 0; i < 3; i++) {
        await pause(1500);
        reads.push(treePss(session.pid()));
      }
      const nodes = await session.driver.executeScript(() => document.getElementsByTagName('*').length);
      const anon = median(reads.map((r) => r.anon));
      const middle = reads.find((r) => r.anon === anon);
      return {mb: median(reads.map((r) => r.pss)), anon, each: middle.each, kinds: middle.kinds, nodes};
    };
  } else {
    session = await Session.start(env, folders.profile.path);
    await session.openProject(project, chapters[0]);
    const cdp = await session.page.context().newCDPSession(session.page);
    open = (id) => session.openNode(id);
    measure = async () => {
      await pause(300);
      await cdp.send('HeapProfiler.collectGarbage');
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = await cdp.send('Runtime.getHeapUsage');
      const dom = await cdp.send('Memory.getDOMCounters');
      return {mb: heap.usedSize / (1 << 20), nodes: dom.nodes, listeners: dom.jsEventListeners};
    };
  }

  const after1 = await measure();
  for (const id of chapters.slice(1, CHAPTERS)) await open(id);
  const after50 = await measure();
  const what = inWindow ? 'real window: PSS of the program and its processes' : 'Chromium: JavaScript heap after a collection';
  console.log(`${what}: after the first chapter ${after1.mb.toFixed(1)} MB, after ${CHAPTERS - 1} more ${after50.mb.toFixed(1)} MB`);
  // In the window the goal is judged on the anonymous part: the whole PSS
  // moves with the rest of the machine and can hide growth as well as add it.
  let grew = after50.mb - after1.mb;
  if (inWindow) {
    console.log(`PSS ${grew.toFixed(1)} MB more; of which anonymous (the processes' own): ${after1.anon.toFixed(1)} MB -> ${after50.anon.toFixed(1)} MB`);
    console.log(`elements in the document ${after1.nodes} -> ${after50.nodes}`);
    console.log(`anonymous MB by process: after the first ${byProcess(after1)}; after ${CHAPTERS - 1} more ${byProcess(after50)}`);
    if (after1.kinds && after50.kinds) {
      console.log(`${after50.kinds.name} anonymous MB by kind: after the first ${describeKinds(after1.kinds)}; after ${CHAPTERS - 1} more ${describeKinds(after50.kinds)}`);
    }
    grew = after50.anon - after1.anon;
  } else {
    console.log(`DOM nodes ${after1.nodes} -> ${after50.nodes}, event listeners ${after1.listeners} -> ${after50.listeners}`);
  }
  const figure = `${inWindow ? 'window, anonymous memory' : 'Chromium, JavaScript heap'} kept by ${CHAPTERS - 1} chapters opened`;
  console.log(`${figure}: ${grew.toFixed(1)} MB (goal <= ${GOAL_MB} MB): ${verdict(grew, GOAL_MB, figure, ' MB')}`);
  // What the web process gives back by itself given longer: not the goal's
  // figure, which is read as the writer goes on to the next chapter.
  if (inWindow) {
    await pause(REST_MS);
    const rested = await measure();
    console.log(`after ${REST_MS / 1000} s more without a touch: anonymous ${rested.anon.toFixed(1)} MB, ${(rested.anon - after1.anon).toFixed(1)} MB more than after the first chapter (${byProcess(rested)}${rested.kinds ? `; ${rested.kinds.name} ${describeKinds(rested.kinds)}` : ''})`);
  }
} catch (error) {
  console.error(String(error?.stack ?? error));
  process.exitCode = 1;
} finally {
  await session?.stop();
  for (const folder of Object.values(folders)) folder.remove();
}

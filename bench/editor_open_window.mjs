// The opening of a long chapter in the real window (WebKitGTK, driven through
// WebKitWebDriver under Xvfb) against the same opening in Chromium over the
// loopback backend, at 100,000 and 300,000 characters: from the click on the
// chapter's row in the binder to the first frame painted with its text,
// editable (goal: the window within 1.5× Chromium). Both programs run at
// once over copies of the same project, and their opens take turns, so a
// busy moment of the machine falls on both; each figure is the median of
// REPEATS opens, and the ratio the median of the turns' own ratios.
//
// Beside it, the stages of the window's open: the chapter's content carried
// by each bridge alone (the core's load command called from the page, to the
// parsed reply), and the scripts' part of the open (the editor's DOM built)
// against its layout and paint.
//
//   xvfb-run -a node bench/editor_open_window.mjs [--repeats N]   (VP_BUILD_DIR picks the program)

import {WindowSession, Session} from '../tests/e2e/editor_support.mjs';
import {tempFolder} from '../tests/e2e/support.mjs';
import {longChaptersProject, median, timeOpen, verdict} from './editor_chapter.mjs';

const SIZES = [100_000, 300_000];
const GOAL = 1.5;
const repeatsAt = process.argv.indexOf('--repeats');
const REPEATS = repeatsAt < 0 ? 9 : Number(process.argv[repeatsAt + 1]);
if (!Number.isInteger(REPEATS) || REPEATS < 1) throw new Error(`--repeats wants a whole number of at least 1, not ${process.argv[repeatsAt + 1]}`);

if (!process.env.DISPLAY) {
  console.log('the real window needs a display: run under xvfb-run');
  process.exit(2);
}

const rowLabel = (nodeId) => `[data-testid="binder-row"][data-node-id="${nodeId}"] [data-testid="row-label"]`;
const editorOf = (nodeId) => `[data-testid="editor-pane"][data-node-id="${nodeId}"] [data-testid="manuscript-editor"]`;

// Run inside the page: the core's load command for `relPath` over the
// page's bridge, to its reply parsed, in milliseconds. Given to the page as
// source text.
function timeLoad(relPath, done) {
  const start = performance.now();
  const shell = window.__VP_SHELL__;
  const call = shell !== undefined
    ? shell.invoke('cmd_load_node_content', {relPath})
    : fetch('/ipc/cmd_load_node_content', {
      method: 'POST',
      headers: {Authorization: `Bearer ${sessionStorage.getItem('vp-loopback-token')}`, 'Content-Type': 'application/json'},
      body: JSON.stringify({relPath}),
    }).then((response) => response.json());
  call.then((document) => done({ms: performance.now() - start, blocks: document.content.length}), (error) => done({error: String(error)}));
}

// The two places the chapter opens in, each with its own program, data
// folders and copy of the project.
async function windowPlace(env, project) {
  const window = await WindowSession.start(env);
  const shown = await window.find('[data-testid="language-next"], [data-testid="landing-screen"], [data-testid="editor-pane"]');
  if ((await shown.getAttribute('data-testid')) === 'language-next') await window.passStartScreens();
  await window.openProject(project.project, project.other.nodeId);
  return {
    name: 'real window',
    stop: () => window.stop(),
    find: (css) => window.find(css),
    run: (source, ...args) => window.driver.executeAsyncScript(`(${source})(...arguments)`, ...args),
  };
}

async function chromiumPlace(env, project, profile) {
  const session = await Session.start(env, profile);
  await session.openThroughRoad(project.project, project.other.nodeId);
  return {
    name: 'Chromium',
    stop: () => session.stop(),
    find: (css) => session.page.locator(css).first().waitFor({timeout: 20000}),
    run: (source, ...args) => session.page.evaluate(`new Promise((done) => (${source})(...${JSON.stringify(args)}, done))`),
  };
}

// One timed open of `chapter` from the short chapter: {total, built}.
async function openOnce(place, project, chapter) {
  await (await place.find(rowLabel(project.other.nodeId)));
  await place.run(function back(label, editor, done) {
    document.querySelector(label).click();
    const wait = () => (document.querySelector(editor) !== null ? done(true) : setTimeout(wait, 10));
    wait();
  }, rowLabel(project.other.nodeId), editorOf(project.other.nodeId));
  // The short chapter's own frame is no part of the next open.
  await new Promise((resolve) => setTimeout(resolve, 300));
  await place.find(rowLabel(chapter.nodeId));
  const least = Math.floor(chapter.chars * 0.9);
  const opened = await place.run(`(how, label, node, done) => (${timeOpen})(how, label, node, done, ${least})`,
                                 'click', rowLabel(chapter.nodeId), chapter.nodeId);
  if (opened?.total === undefined) throw new Error(`${place.name}: the open of ${chapter.chars} characters gave no figure`);
  return opened;
}

async function loadOnce(place, project, chapter) {
  const loaded = await place.run(timeLoad, chapter.file.slice(project.project.length + 1));
  if (loaded.error !== undefined) throw new Error(`${place.name}: the load of ${chapter.chars} characters failed: ${loaded.error}`);
  return loaded.ms;
}

const folders = [];
const folder = (prefix) => {
  const made = tempFolder(prefix);
  folders.push(made);
  return made.path;
};
const places = [];
try {
  const projectFor = (name) => {
    const env = {XDG_DATA_HOME: folder(`vp-bench-open-${name}-data-`), XDG_RUNTIME_DIR: folder(`vp-bench-open-${name}-run-`), HOME: folder(`vp-bench-open-${name}-home-`)};
    const made = longChaptersProject(folder(`vp-bench-open-${name}-projects-`), env, SIZES);
    made.chapters.forEach((chapter, index) => void (chapter.chars = SIZES[index]));
    return {env, project: made};
  };
  const inWindow = projectFor('window');
  const inChromium = projectFor('chromium');
  const window = await windowPlace(inWindow.env, inWindow.project);
  places.push(window);
  const chromium = await chromiumPlace(inChromium.env, inChromium.project, folder('vp-bench-open-chromium-profile-'));
  places.push(chromium);
  const turns = [[window, inWindow.project], [chromium, inChromium.project]];

  const figures = new Map();
  const add = (key, value) => figures.set(key, [...(figures.get(key) ?? []), value]);
  // One open of each size in each place first, not counted: the engines'
  // first run of the editor's scripts is no writer's steady open.
  for (const [place, project] of turns) for (const chapter of project.chapters) await openOnce(place, project, chapter);
  for (let repeat = 0; repeat < REPEATS; repeat++) {
    for (let size = 0; size < SIZES.length; size++) {
      for (const [place, project] of repeat % 2 === 0 ? turns : [...turns].reverse()) {
        const chapter = project.chapters[size];
        const opened = await openOnce(place, project, chapter);
        add(`${place.name} ${size} total`, opened.total);
        add(`${place.name} ${size} built`, opened.built);
        add(`${place.name} ${size} load`, await loadOnce(place, project, chapter));
      }
    }
  }

  for (let size = 0; size < SIZES.length; size++) {
    const chars = SIZES[size].toLocaleString('en');
    const of = (place, what) => median(figures.get(`${place.name} ${size} ${what}`));
    for (const place of [window, chromium]) {
      console.log(`${place.name}: chapter open, ${chars} characters: ${of(place, 'total').toFixed(1)} ms to the first painted frame ` +
                  `(median of ${REPEATS}; all: ${figures.get(`${place.name} ${size} total`).map((ms) => ms.toFixed(0)).join(', ')}); ` +
                  `its DOM built after ${of(place, 'built').toFixed(1)} ms, then ${(of(place, 'total') - of(place, 'built')).toFixed(1)} ms until the frame; ` +
                  `the content alone over the bridge: ${of(place, 'load').toFixed(1)} ms`);
    }
    // Each window open against the Chromium open of the same turn, which
    // met the same moment of the machine; the median of those ratios.
    const windows = figures.get(`${window.name} ${size} total`);
    const chromiums = figures.get(`${chromium.name} ${size} total`);
    const ratio = median(windows.map((ms, turn) => ms / chromiums[turn]));
    const ofMedians = of(window, 'total') / of(chromium, 'total');
    console.log(`chapter open, ${chars} characters, the window against Chromium: ratio ${ratio.toFixed(2)}, the median of each turn's ` +
                `(${ofMedians.toFixed(2)} between the medians) (goal ≤ ${GOAL}): ` +
                `${verdict(ratio, GOAL, `chapter open, ${chars} characters: the window / Chromium`, 'x')}`);
  }
} catch (error) {
  console.error(String(error?.stack ?? error));
  process.exitCode = 1;
} finally {
  for (const place of places) await place.stop().catch(() => undefined);
  for (const made of folders) made.remove();
}

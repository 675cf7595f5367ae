// The history chart of a year of days (365 bars, each a stack of three
// states) from rows to the painted frame, in Chromium. Goal: ≤ 100 ms.
// The yardstick, measured in the same run, is as many plain SVG rectangles
// written as markup. The chart is built for production by the interface's own build tool.
//
//   node bench/activity_chart.mjs

import {rmSync, symlinkSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromiumArgs, tempFolder, uiRequire} from '../tests/e2e/support.mjs';
import {median} from './editor_chapter.mjs';
import {verdict} from './verdict.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const {chromium} = uiRequire('playwright-core');
const {build, preview} = await import(uiRequire.resolve('vite'));
const RUNS = 7;
const GOAL_MS = 100;


const profile = tempFolder('vp-bench-chart-chromium-');
// The harness's bare imports resolve from beside it: the interface's
// packages are lent for the run.
const modules = join(here, 'activity_chart', 'node_modules');
rmSync(modules, {force: true});
symlinkSync(join(here, '..', 'ui', 'node_modules'), modules);
const out = tempFolder('vp-bench-chart-build-');
let server;
let browser;
try {
  // The production build, as the program embeds it.
  const config = {
    configFile: join(here, '..', 'ui', 'vite.config.ts'),
    root: join(here, 'activity_chart'),
    cacheDir: join(out.path, 'cache'),
    logLevel: 'error',
  };
  await build({...config, build: {outDir: join(out.path, 'dist'), emptyOutDir: true}});
  server = await preview({...config, build: {outDir: join(out.path, 'dist')}, preview: {port: 0, host: '127.0.0.1'}});
  const url = server.resolvedUrls.local[0];
  browser = await chromium.launchPersistentContext(profile.path, {executablePath: '/usr/bin/chromium', args: chromiumArgs, viewport: {width: 1200, height: 800}});
  const page = browser.pages()[0] ?? (await browser.newPage());
  await page.emulateMedia({reducedMotion: 'reduce'});
  page.on('pageerror', (e) => console.error('page:', e.message));
  page.on('console', (m) => m.type() === 'error' && console.error('page:', m.text()));
  await page.goto(url);
  await page.waitForFunction(() => typeof window.drawYear === 'function', null, {timeout: 60000});
  await page.evaluate(() => window.drawYear(2023));  // warm-up: modules, fonts, JIT
  const chart = [];
  const plain = [];
  for (let i = 0; i < RUNS; i++) {
    chart.push(await page.evaluate((year) => window.drawYear(year), 2024 - (i % 2)));
    plain.push(await page.evaluate(() => window.drawPlain(365 * 3)));
  }
  const c = median(chart);
  const p = median(plain);
  console.log(`history chart of a year (365 bars), rows to painted frame, median of ${RUNS}: ${c.toFixed(1)} ms ` +
              `(goal ${GOAL_MS} ms): ${verdict(c, GOAL_MS, 'history chart of a year, rows to painted frame')}; ratio ${(c / p).toFixed(2)} against ` +
              `${365 * 3} plain SVG rectangles (${p.toFixed(1)} ms)`);
} finally {
  await browser?.close().catch(() => undefined);
  await server?.close();
  profile.remove();
  out.remove();
  rmSync(modules, {force: true});
}

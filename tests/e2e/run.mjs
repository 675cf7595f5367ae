// Runs the end-to-end files side by side, each in a node test run of its own
// under a private X display, so that windows of different files never take
// the keyboard focus from each other.
//
//   node tests/e2e/run.mjs [FILE...]    every *.test.mjs here by default
//
// VP_E2E_JOBS sets how many files run at once (default: half the cores,
// or of VP_JOBS when set,
// at least one: a file mostly waits on its browser or window, which with the
// program take about a core between them at times, and the tests' time
// limits count on getting it; eight cores run four, two cores one). A test that hangs fails after VP_E2E_TEST_TIMEOUT ms (7 minutes
// by default) and a file that does not end is killed after
// VP_E2E_FILE_TIMEOUT ms (20 minutes), so that nothing holds the run to the
// CI's limit. A failed
// file's whole output is printed; the run ends with one line of totals and a
// failing status when any test failed or any file did not finish.

import {spawn} from 'node:child_process';
import {mkdtempSync, readdirSync, rmSync} from 'node:fs';
import {availableParallelism, tmpdir} from 'node:os';
import {basename, dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const files = process.argv.length > 2
  ? process.argv.slice(2).map((f) => resolve(f))
  : readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => join(here, f));
// The scripts' VP_JOBS already holds a control group's processor quota,
// which the affinity node reads does not.
const cores = Number(process.env.VP_JOBS) || availableParallelism();
const jobs = Math.max(1, Number(process.env.VP_E2E_JOBS) || Math.max(1, Math.floor(cores / 2)));
const testTimeout = Number(process.env.VP_E2E_TEST_TIMEOUT) || 420000;
// A file whose tests are over but whose process never ends (a child left
// running) is ended too, after the longest a file may take.
const fileTimeout = Number(process.env.VP_E2E_FILE_TIMEOUT) || 1200000;

// The files that take longest start first, so that none of them is left
// running alone at the end; the rest keep their order.
const slowFirst = ['assets.test.mjs', 'editor-books.test.mjs', 'editor.test.mjs', 'day.test.mjs', 'day-window.test.mjs', 'editor-long-window.test.mjs',
                   'assets-window.test.mjs', 'binder.test.mjs', 'tools.test.mjs', 'interface.test.mjs'];
const rank = (file) => {
  const i = slowFirst.indexOf(basename(file));
  return i < 0 ? slowFirst.length : i;
};
const queue = [...files].sort((a, b) => rank(a) - rank(b));

// node's spec reporter ends with "ℹ pass N", "ℹ fail N" and the like.
function totals(output) {
  const count = (word) => Number(new RegExp(`^ℹ ${word} (\\d+)$`, 'm').exec(output)?.[1] ?? NaN);
  return {pass: count('pass'), fail: count('fail'), skipped: count('skipped') + count('todo'),
          cancelled: count('cancelled')};
}

function runFile(file, worker) {
  return new Promise((done) => {
    const started = Date.now();
    // A temporary folder of the file's own, gone with it: what a killed
    // program leaves there is never met by another file.
    const temp = mkdtempSync(join(tmpdir(), 'vp-e2e-'));
    // Each worker starts its search for a free display at a number of its
    // own, so that two starts never race for the same one.
    const child = spawn('xvfb-run', ['-a', '-n', String(100 + 10 * worker), '-s', '-screen 0 1400x900x24',
                                     'node', '--test', '--test-concurrency=1', `--test-timeout=${testTimeout}`,
                                     '--test-reporter=spec', file],
                        {stdio: ['ignore', 'pipe', 'pipe'], env: {...process.env, TMPDIR: temp}, detached: true});
    let output = '';
    const timer = setTimeout(() => {
      output += `\nthe file did not finish within ${fileTimeout / 1000} s and was ended\n`;
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }, fileTimeout);
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      rmSync(temp, {recursive: true, force: true});
      done({file, code, signal, output, seconds: (Date.now() - started) / 1000, ...totals(output)});
    });
  });
}

const results = [];
async function worker(index) {
  for (let file = queue.shift(); file; file = queue.shift()) {
    const result = await runFile(file, index);
    results.push(result);
    const ok = result.code === 0 && result.fail === 0;
    console.log(`${ok ? 'ok' : 'FAILED'} ${basename(file)} (${result.seconds.toFixed(1)} s, ${
        Number.isNaN(result.pass) ? 'no totals' : `${result.pass} passed, ${result.fail} failed`})`);
    if (!ok) console.log(result.output);
  }
}

const started = Date.now();
await Promise.all(Array.from({length: Math.min(jobs, queue.length)}, (_, i) => worker(i)));

const sum = (key) => results.reduce((s, r) => s + (Number.isNaN(r[key]) ? 0 : r[key]), 0);
const broken = results.filter((r) => r.code !== 0 || Number.isNaN(r.pass));
const failed = sum('fail') + sum('cancelled') + broken.filter((r) => !(r.fail > 0)).length;
console.log(`end-to-end: ${results.length} files in ${((Date.now() - started) / 1000).toFixed(0)} s, ${jobs} at a time`);
if (broken.length) console.log(`files that failed or did not finish: ${broken.map((r) => basename(r.file)).join(', ')}`);
console.log(`e2e: ${sum('pass')} passed, ${failed} failed, ${sum('skipped')} skipped`);
process.exitCode = failed > 0 || broken.length > 0 ? 1 : 0;

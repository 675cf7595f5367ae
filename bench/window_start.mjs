// The window's cold start: from launching the program to its first screen
// painted (the first start's screen, its buttons laid out, two animation
// frames after they appear), against WebKitGTK's own test browser
// (MiniBrowser) launched in the same way and sent to the same page, served by
// the program on loopback, in the same rounds. Both are launched by
// WebKitWebDriver, and the clock starts when the session is asked for, once
// the driver itself is up; the session's own hand-shake is counted in both
// alike. The program's start counts its core as well (the yardstick's is
// already running), which is what a writer waits for. The goal is the
// program within 1.1 times the yardstick (median of the rounds).
//
//   xvfb-run -a node bench/window_start.mjs [rounds]   (VP_BUILD_DIR picks the program)
//
// VP_BENCH_SHOTS names a folder for a screenshot of what each start showed
// when its clock stopped (the untimed first rounds).

import {existsSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {appProgram, launchWindow, startServing, tempFolder} from '../tests/e2e/support.mjs';
import {median, verdict} from './editor_chapter.mjs';

const MINIBROWSER = process.env.VP_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const GOAL = 1.1;
const rounds = Number(process.argv[2] ?? 9);
const shots = process.env.VP_BENCH_SHOTS;

if (!process.env.DISPLAY) {
  console.log('the real window needs a display: run under xvfb-run');
  process.exit(2);
}
if (!existsSync(MINIBROWSER)) {
  console.log(`no MiniBrowser at ${MINIBROWSER} (VP_MINIBROWSER names another)`);
  process.exit(2);
}

// Resolves once the page shows a laid-out button and two frames have been
// painted after it; polled inside the page so that no round trip of the
// driver falls between the paint and the clock.
const painted = (done) => {
  const poll = () => {
    const button = document.querySelector('#root button');
    if (button && button.getBoundingClientRect().width > 0) {
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now())));
    } else {
      setTimeout(poll, 2);
    }
  };
  poll();
};

// Fresh folders for each start, so that every start is a first one and sees
// the same screen.
function freshEnv() {
  const folders = ['data', 'run', 'home'].map((name) => tempFolder(`vp-bench-start-${name}-`));
  return {
    env: {XDG_DATA_HOME: folders[0].path, XDG_RUNTIME_DIR: folders[1].path, HOME: folders[2].path},
    remove: () => folders.forEach((f) => f.remove()),
  };
}

// Milliseconds from the session asked for to the first screen painted, in a
// window `launch` opens (and `open`, once it is there, sends to its page).
async function timeStart(name, launch, open = async () => {}, shot = false) {
  const {env, remove} = freshEnv();
  const window = await launch(env);
  try {
    await open(window.driver);
    await window.driver.manage().setTimeouts({script: 60000});
    await window.driver.executeAsyncScript(painted);
    const took = performance.now() - window.asked;
    if (shot && shots) {
      writeFileSync(join(shots, `window-start-${name}.png`), await window.driver.takeScreenshot(), 'base64');
    }
    return took;
  } finally {
    await window.close();
    remove();
  }
}

const timeProgram = (shot) => timeStart('program', (env) => launchWindow(env), undefined, shot);
const timeYardstick = (url, shot) =>
  timeStart('yardstick', (env) => launchWindow(env, {program: MINIBROWSER, args: ['--automation']}),
            (driver) => driver.get(url), shot);

const served = freshEnv();
const server = startServing(appProgram, [], served.env);
try {
  const {url} = await server.address;
  const program = [];
  const yardstick = [];
  // One round of each first, untimed: the files they read come into the
  // page cache, as they are on a writer's machine after the first start.
  await timeProgram(true);
  await timeYardstick(url, true);
  for (let round = 0; round < rounds; round++) {
    // Alternate which goes first, so that neither always follows the other.
    if (round % 2 === 0) {
      program.push(await timeProgram());
      yardstick.push(await timeYardstick(url));
    } else {
      yardstick.push(await timeYardstick(url));
      program.push(await timeProgram());
    }
  }
  const p = median(program);
  const y = median(yardstick);
  console.log(`medians of ${rounds} alternated rounds (session asked for to the first screen painted)`);
  console.log(`yardstick MiniBrowser, the page on loopback   ${y.toFixed(0)} ms`);
  console.log(`virako-pennwick window                       ${p.toFixed(0)} ms (${p - y >= 0 ? '+' : ''}${(p - y).toFixed(0)} ms)`);
  console.log(`window / yardstick   ${(p / y).toFixed(2)}x   goal <= ${GOAL}x  ${verdict(p / y, GOAL, 'window start / MiniBrowser', 'x')}`);
} finally {
  await server.stop();
  served.remove();
}

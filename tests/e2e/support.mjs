// Shared pieces of the end-to-end tests: the interface's npm packages, the
// program under test, and Chromium started so that it stays off the network.

import {execFileSync, spawn} from 'node:child_process';
import {chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer as createHttpsServer} from 'node:https';
import {createServer} from 'node:net';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const uiRequire = createRequire(join(root, 'ui', 'package.json'));
export const buildDir = resolve(process.env.VP_BUILD_DIR ?? join(root, 'build'));
export const demoProgram = process.env.VP_SHELL_DEMO ??
    join(buildDir, 'src', 'shell', 'webview', 'demo', 'virako-pennwick-shell-demo');
// The program itself, as a user starts it.
export const appProgram = process.env.VP_PROGRAM ?? join(buildDir, 'src', 'virako-pennwick');

export const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// A 2×2 PNG picture, for the asset protocol.
export const tinyPng = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
    'base64');

// A folder that is removed again by the returned function.
export function tempFolder(prefix) {
  const path = mkdtempSync(join(tmpdir(), prefix));
  return {path, remove: () => rmSync(path, {recursive: true, force: true})};
}

// Starts the shell on loopback and waits for its address line.
export function startLoopback(env = {}, args = []) {
  return startServing(demoProgram, ['--backend', 'loopback', ...args], env);
}

// Starts a program that serves on loopback and waits for its address line;
// `exited` gives its exit status.
export function startServing(program, args, env) {
  const child = spawn(program, args, {
    env: {...process.env, VIRAKO_PENNWICK_BACKEND: 'loopback', ...env},
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const address = new Promise((resolve, reject) => {
    let stdout = '';
    const timer =
        setTimeout(() => reject(new Error(`no address within 20 s; stderr: ${stderr}`)), 20000);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = /^Serving at (http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+))$/m.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve({url: match[1], port: Number(match[2]), token: match[3]});
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the program ended with ${code}; stderr: ${stderr}`));
    });
  });
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
  return {child, address, stop, exited};
}

// Another running program holding the record lock on `file` (the kind of
// lock the program's own conflicts with); resolves, once it is held, to the
// function that lets it go.
export async function holdLock(file) {
  const holder = spawn('python3', ['-c', [
    'import fcntl, time',
    `f = open(${JSON.stringify(file)}, "a+")`,
    'fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)',
    'print("held", flush=True)',
    'time.sleep(60)',
  ].join('\n')], {stdio: ['ignore', 'pipe', 'inherit']});
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  return () => holder.kill();
}

// A port on the loopback address that nothing listens on at the moment.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An HTTPS server on the loopback address with a throw-away self-signed
// certificate made in `folder`: {url, cert (its file), close}. The program
// trusts it only when told to (VIRAKO_PENNWICK_TRUSTED_CA).
export async function localHttps(folder, handler) {
  const key = join(folder, 'key.pem');
  const cert = join(folder, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key,
                           '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1',
                           '-addext', 'subjectAltName=IP:127.0.0.1'], {stdio: 'ignore'});
  const server = createHttpsServer({key: readFileSync(key), cert: readFileSync(cert)}, handler);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `https://127.0.0.1:${server.address().port}`,
    cert,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A server on the loopback address that takes connections and never says a
// word, the way a stalled web server looks to a download: {url (https, so
// the program accepts it as a web address), held (connections open now),
// close}. Closing it ends every held connection, and with it their waits.
export async function silentServer() {
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on('error', () => undefined);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `https://127.0.0.1:${server.address().port}`,
    held: () => sockets.size,
    close: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(resolve);
    }),
  };
}

// The value of `check` once it is truthy; fails after `limit` ms naming `what`.
// An element that the page replaced while it was being read counts as not
// yet: the next look finds the new one.
export async function eventually(check, what, limit = 20000) {
  const deadline = Date.now() + limit;
  for (;;) {
    let value;
    try {
      value = await check();
    } catch (error) {
      if (error?.name !== 'StaleElementReferenceError') throw error;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`never happened: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Walks the page's own file chooser (Playwright) from the folder it opens on
// down to a file, and chooses it.
export async function chooseInPage(page, ...names) {
  await page.getByTestId('chooser').waitFor();
  for (const name of names.slice(0, -1)) {
    await page.getByTestId(`chooser-entry-${name}`).dblclick();
    await eventually(async () => (await page.getByTestId('chooser-path').textContent()).endsWith(`/${name}`),
                     `the chooser shows ${name}`);
  }
  await page.getByTestId(`chooser-entry-${names.at(-1)}`).click();
  await page.getByRole('dialog').getByRole('button', {name: /Choose|選択/}).last().click();
}

// WebKitWebDriver fails a look-up whose element the page replaced while it
// made the element's handle ("Stale element found when trying to create the
// node handle"): the page was only re-rendering, so the look-up is made again.
function lookUpAgainWhenStale(driver) {
  const {WebElementPromise} = uiRequire('selenium-webdriver');
  const again = async (lookUp) => {
    for (let attempt = 0; ; attempt++) {
      try {
        return await lookUp();
      } catch (error) {
        if (error?.name !== 'StaleElementReferenceError' || attempt >= 20) throw error;
        await new Promise((r) => setTimeout(r, 50));
      }
    }
  };
  const findElements = driver.findElements.bind(driver);
  const findElement = driver.findElement.bind(driver);
  driver.findElements = (locator) => again(() => findElements(locator));
  driver.findElement = (locator) => new WebElementPromise(driver, again(() => findElement(locator)));
}

// Programs sharing a runtime folder are one instance: a start would hand its
// arguments to a program a failed test left open and end at once. Such a
// program is closed first, so that one test's failure stays its own.
const openWindows = new Map();

// The program in its real window under WebKitWebDriver, started through a
// wrapper in `tools` (a folder of its own when none is given) that keeps its
// process id, its exit status and its error output there.
//
// A program that ends before its window opens leaves the driver waiting for
// good, so the start has a time limit and fails with what the program
// printed. `close()` ends the session and the driver, then waits for the
// program to end (killing it after a minute), so that a program started next
// never meets the one before still finishing its exit.
export async function launchWindow(env, {tools, program = appProgram, args = ['--automation'], limit = 120000} = {}) {
  const runtime = env.XDG_RUNTIME_DIR ?? process.env.XDG_RUNTIME_DIR ?? '';
  if (openWindows.has(runtime)) {
    console.error('a window left open by an earlier step is closed before the next start');
    await openWindows.get(runtime)();
  }
  const {WebDriver, Capabilities} = uiRequire('selenium-webdriver');
  const {Executor, HttpClient} = uiRequire('selenium-webdriver/http');
  const own = tools === undefined ? tempFolder('vp-e2e-window-tools-') : null;
  const folder = tools ?? own.path;
  const pidFile = join(folder, 'pid');
  const statusFile = join(folder, 'status');
  const stderrFile = join(folder, 'stderr');
  for (const file of [pidFile, statusFile, stderrFile]) rmSync(file, {force: true});
  const wrapper = join(folder, 'virako-pennwick');
  writeFileSync(wrapper, `#!/bin/sh\n"${program}" "$@" 2>>"${stderrFile}" &\necho $! > "${pidFile}"\nwait $!\necho $? > "${statusFile}"\n`);
  chmodSync(wrapper, 0o755);
  // The port may be taken between freePort and the driver's start (by another
  // test run on the machine): a driver that ended at once is started again
  // on another one, so that the session is never asked of someone else's.
  let driverProcess;
  let url;
  const driverEnded = () => driverProcess.exitCode !== null || driverProcess.signalCode !== null;
  for (let attempt = 0; ; attempt++) {
    const port = await freePort();
    url = `http://127.0.0.1:${port}`;
    driverProcess = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: {...process.env, ...env},
      stdio: 'ignore',
    });
    await eventually(() => driverEnded() || fetch(`${url}/status`).then((r) => r.ok, () => false), 'WebKitWebDriver listens');
    // Its own answer, not another's on the same port: still running a moment later.
    await new Promise((r) => setTimeout(r, 200));
    if (!driverEnded()) break;
    if (attempt === 4) throw new Error('WebKitWebDriver could not start on a free port');
  }
  const read = (file) => (existsSync(file) ? readFileSync(file, 'utf8').trim() : '');
  const pid = () => Number(read(pidFile)) || null;
  const status = () => read(statusFile) || null;
  // A driver still waiting for a program that ended does not end on SIGTERM.
  const endDriver = async () => {
    if (driverEnded()) return;
    const ended = new Promise((resolve) => driverProcess.once('exit', resolve));
    driverProcess.kill('SIGTERM');
    const timer = setTimeout(() => driverProcess.kill('SIGKILL'), 5000);
    await ended;
    clearTimeout(timer);
  };
  // A program whose wrapper the driver ended is nobody's child here: it is
  // alive while its process is there and not a zombie.
  const alive = () => {
    if (!pid() || status()) return false;
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid()}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  const killProgram = () => {
    try {
      if (alive()) process.kill(pid(), 'SIGKILL');
    } catch {
      // already gone
    }
  };
  let driver;
  // When the session was asked for: the program's start from then on is the
  // window's own, the driver's start being over.
  let asked;
  try {
    const capabilities = new Capabilities();
    capabilities.set('webkitgtk:browserOptions', {binary: wrapper, args});
    asked = performance.now();
    const session = WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
    let settled = false;
    const failed = (async () => {
      const deadline = Date.now() + limit;
      while (!settled && !status() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      if (settled) return null;
      const why = status() ? `the program ended with status ${status()} before its window opened`
                           : `the window did not open within ${limit / 1000} s`;
      throw new Error(`${why}; the program printed: ${read(stderrFile) || '(nothing)'}`);
    })();
    driver = await Promise.race([session, failed]).finally(() => (settled = true));
  } catch (error) {
    killProgram();
    await endDriver();
    own?.remove();
    throw error;
  }
  lookUpAgainWhenStale(driver);
  const ended = (wait = 30000) => eventually(() => status(), 'the program ended', wait);
  // A driver whose program has ended never answers a command again: once the
  // program ends, whether the test ended it or not, the driver is ended too,
  // so that a command fails at once, and what the program printed is told.
  const watch = setInterval(() => {
    // (No pid yet: the wrapper has not written it, so the program is starting.)
    if (!status() && (alive() || !pid())) return;
    clearInterval(watch);
    console.error(`the program in the window ended (status ${status() ?? 'unknown'}) while its session was open; it printed: ${read(stderrFile) || '(nothing)'}`);
    void endDriver();
  }, 250);
  watch.unref();
  // The program ends its exit once the driver has gone.
  let closed = null;
  const close = () => (closed ??= (async () => {
    clearInterval(watch);
    await Promise.race([driver.quit().catch(() => undefined), new Promise((r) => setTimeout(r, 20000))]);
    await endDriver();
    await eventually(() => !alive(), 'the program ended', 60000).catch(killProgram);
    await eventually(() => !alive(), 'the killed program ended', 10000).catch(() => undefined);
    if (openWindows.get(runtime) === close) openWindows.delete(runtime);
    own?.remove();
  })());
  openWindows.set(runtime, close);
  return {driver, driverProcess, pidFile, statusFile, pid, status, ended, stderr: () => read(stderrFile), close, asked};
}

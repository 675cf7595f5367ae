// Shared pieces of the end-to-end tests: the interface's npm packages, the
// program under test, and Chromium started so that it stays off the network.

import {execFileSync, spawn} from 'node:child_process';
import {chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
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

// The program in its real window under WebKitWebDriver, started through a
// wrapper that writes its exit status to `statusFile`. `close()` ends the
// driver; closing the window itself is the test's own step.
export async function startWindow(env, toolsFolder) {
  const {WebDriver, Capabilities} = uiRequire('selenium-webdriver');
  const {Executor, HttpClient} = uiRequire('selenium-webdriver/http');
  const statusFile = join(toolsFolder, 'status');
  const wrapper = join(toolsFolder, 'virako-pennwick');
  writeFileSync(wrapper, `#!/bin/sh\n"${appProgram}" "$@"\necho $? > "${statusFile}"\n`);
  chmodSync(wrapper, 0o755);
  const port = await freePort();
  const driverProcess = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: {...process.env, ...env},
    stdio: 'ignore',
  });
  const url = `http://127.0.0.1:${port}`;
  await eventually(() => fetch(`${url}/status`).then((r) => r.ok, () => false), 'WebKitWebDriver listens');
  const capabilities = new Capabilities();
  capabilities.set('webkitgtk:browserOptions', {binary: wrapper, args: ['--automation']});
  const driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
  const close = async () => {
    await driver.quit().catch(() => undefined);
    if (driverProcess.exitCode === null) {
      const ended = new Promise((resolve) => driverProcess.once('exit', resolve));
      driverProcess.kill('SIGTERM');
      await ended;
    }
  };
  return {driver, statusFile, close};
}

// What the browser tests share: a real spanlet-host serve on a free port (started and stopped by
// its PID), Debian's Chromium through Playwright, and the API as a script sees it.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter } from 'node:path';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

export const HOST = process.env.SPANLET_HOST;
export const SHOTS = process.env.SPANLET_SCREENSHOTS || join(tmpdir(), 'spanlet-screenshots');
if (!HOST) throw new Error('SPANLET_HOST must name the spanlet-host to test (CTest sets it)');

// Chromium from SPANLET_CHROMIUM, else the first chromium on PATH.
export function findChromium() {
  if (process.env.SPANLET_CHROMIUM) return process.env.SPANLET_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (Debian package chromium; scripts/install-deps.sh installs it) ' +
    'and SPANLET_CHROMIUM is not set');
}

// The flags for a closed network: nothing phones home, nothing is fetched.
const CHROMIUM_FLAGS = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'spanlet-chromium-'));
  // launchPersistentContext gives Chromium this fresh profile; Playwright adds --no-sandbox
  // unless chromiumSandbox is set, and the sandbox cannot run as root.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    args: CHROMIUM_FLAGS,
    chromiumSandbox: process.getuid() !== 0,
    viewport: { width: 1440, height: 900 },
  });
  return context;
}

export function host(...args) {
  return execFileSync(HOST, args, { encoding: 'utf8' });
}

export function showJson(file) {
  return JSON.parse(host('show', '--json', file));
}

export function newProject(name = 'project.json', ...options) {
  const dir = mkdtempSync(join(tmpdir(), 'spanlet-serve-'));
  const file = join(dir, name);
  host('new', file, ...options);
  return { dir, file };
}

// Starts serve FILE on a free port; resolves once it printed its URL.
export function serve(file, ...extra) {
  return start([HOST, 'serve', file, '--port', '0', ...extra]);
}

// serve as nohup starts it: with the hangup ignored.
export function serveIgnoringHangup(file) {
  return start(['sh', '-c', 'trap "" HUP; exec "$0" "$@"', HOST, 'serve', file, '--port', '0']);
}

function start([command, ...args]) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    // 'close', not 'exit': by then everything it printed has been read.
    const exited = new Promise((done) => child.on('close', (code, signal) => done({ code, signal })));
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/^serving (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))\n/);
      if (!m) return;
      const server = {
        pid: child.pid, url: m[1], port: Number(m[2]), token: m[3], origin: `http://127.0.0.1:${m[2]}`,
        stdout: () => out, stderr: () => err,
        // SIGTERM by PID; resolves with the exit code (the contract: 0, project saved).
        async stop(signal = 'SIGTERM') {
          process.kill(child.pid, signal);
          return exited;
        },
      };
      resolve(server);
    });
    exited.then(({ code }) => reject(new Error(`serve exited (${code}) before printing its URL: ${err}`)));
  });
}

// The API as a script uses it: the token as a bearer, changes with the server's own Origin.
export async function api(server, path, { method = 'GET', body, headers = {} } = {}) {
  const response = await fetch(`${server.origin}${path}`, {
    method,
    headers: {
      Authorization: `Bearer ${server.token}`,
      ...(body !== undefined ? { 'Content-Type': 'application/json', Origin: server.origin } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const type = response.headers.get('Content-Type') || '';
  const data = type.startsWith('application/json') ? await response.json() : Buffer.from(await response.arrayBuffer());
  return { status: response.status, headers: response.headers, data };
}

export async function screenshot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  const path = join(SHOTS, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

export async function openPage(context, server) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="1"]');
  await waitIdle(page);
  return { page, errors };
}

// Until every change is answered and the frame of the newest state is drawn.
export async function waitIdle(page) {
  await page.waitForFunction(() => {
    const p = window.spanletPreview;
    if (!p || !p.page.state) return false;
    const last = p.trace.frames[p.trace.frames.length - 1];
    return last && last.version >= p.page.version && !p.busy();
  });
}

export const readFile = (f) => readFileSync(f, 'utf8');

// Clicks the Time ruler on a frame (the whole composition in view) and waits for its frame.
export async function goToFrame(page, frame) {
  const ruler = page.getByRole('slider', { name: 'Time', exact: true });
  const [first, last] = await ruler.evaluate((e) => [Number(e.getAttribute('aria-valuemin')), Number(e.getAttribute('aria-valuemax'))]);
  const box = await ruler.boundingBox();
  await page.mouse.click(box.x + (box.width * (frame + 0.5 - first)) / (last + 1 - first), box.y + box.height / 2);
  await page.waitForFunction((f) => window.spanletPreview.page.time === f, frame);
  await waitIdle(page);
}

// A project made with `new` (project: its arguments, or { new, key }: those and keys made with
// `key`), served, with the page open on it for body({ page, errors, dir, file, server }); the
// server is stopped after, and must exit 0 with the project saved.
export async function onPage(context, project, body) {
  const made = Array.isArray(project) ? { new: project, key: [] } : project;
  const { dir, file } = newProject(...made.new);
  if (made.key.length) host('key', file, ...made.key);
  const server = await serve(file);
  try {
    const { page, errors } = await openPage(context, server);
    await body({ page, errors, dir, file, server });
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
}

// Who may talk to serve: the token, the Host header (DNS rebinding), the Origin of a change, the
// body's type and size, the rate; every refusal a 4xx with a JSON error and nothing changed. A
// page of another origin in the real browser tries the usual ways in. Also: parallel changes
// all land, and SIGTERM leaves the project saved, each change begun answered in full.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

// A raw request, so the Host header can be anything.
function raw(server, { method = 'GET', path = '/api/state', headers = {}, body, chunked = false, agent } = {}) {
  if (body !== undefined && !chunked) headers = { 'Content-Length': Buffer.byteLength(body), ...headers };
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: server.port, method, path, headers, agent }, (res) => {
      let data = '';
      res.on('data', (d) => { data += d; });
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: data,
        retryAfter: res.headers['retry-after'] }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

test('requests without the token, from another Host or Origin, or malformed are refused and change nothing', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  try {
    const saved = readFileSync(file);
    const good = `127.0.0.1:${server.port}`;
    const token = `?token=${server.token}`;
    const change = JSON.stringify({ set: ['Style/Mode=Arc'] });
    const json = { 'Content-Type': 'application/json', Origin: server.origin };
    const cases = [
      { name: 'no token', status: 403, path: '/api/state' },
      { name: 'no token on the page', status: 403, path: '/' },
      { name: 'no token on a script', status: 403, path: '/app.js' },
      { name: 'a wrong token', status: 403, path: '/api/state?token=0123456789abcdef0123456789abcdef' },
      { name: 'the token cut short', status: 403, path: `/api/state?token=${server.token.slice(0, 31)}` },
      { name: 'a wrong bearer', status: 403, path: '/api/state', headers: { Authorization: 'Bearer nope' } },
      { name: 'a rebinding Host', status: 403, path: `/api/state${token}`, headers: { Host: `evil.example:${server.port}` } },
      { name: 'another port in Host', status: 403, path: `/api/state${token}`, headers: { Host: '127.0.0.1:1' } },
      { name: 'a change from another Origin', status: 403, method: 'POST', path: `/api/set${token}`,
        headers: { ...json, Origin: 'http://evil.example' }, body: change },
      { name: 'a change without Origin', status: 403, method: 'POST', path: `/api/set${token}`,
        headers: { 'Content-Type': 'application/json' }, body: change },
      { name: 'a form post', status: 415, method: 'POST', path: `/api/set${token}`,
        headers: { ...json, 'Content-Type': 'application/x-www-form-urlencoded' }, body: 'set=Style/Mode=Arc' },
      { name: 'a change without a length', status: 411, method: 'POST', path: `/api/set${token}`, headers: json,
        body: change, chunked: true },
      { name: 'a change by GET', status: 405, path: `/api/set${token}&set=Style/Mode=Arc` },
      { name: 'another method', status: 405, method: 'PUT', path: `/api/set${token}`, headers: json, body: change },
      { name: 'a body that is not JSON', status: 400, method: 'POST', path: `/api/set${token}`, headers: json, body: '{"set": [' },
      { name: 'a set that is no list', status: 400, method: 'POST', path: `/api/set${token}`, headers: json, body: '{"set": "Mode=Arc"}' },
      { name: 'a set with a bad second value', status: 400, method: 'POST', path: `/api/set${token}`, headers: json,
        body: JSON.stringify({ set: ['Style/Mode=Arc', 'Style/Curvature=5000'] }) },
      { name: 'an unknown button', status: 400, method: 'POST', path: `/api/press${token}`, headers: json,
        body: JSON.stringify({ button: 'Delete Everything' }) },
      { name: 'a move of the effect layer', status: 400, method: 'POST', path: `/api/move${token}`, headers: json,
        body: JSON.stringify({ layer: 1, position: [10, 10] }) },
      { name: 'a move without a position', status: 400, method: 'POST', path: `/api/move${token}`, headers: json,
        body: JSON.stringify({ layer: 1 }) },
      { name: 'an undo with nothing to undo', status: 400, method: 'POST', path: `/api/undo${token}`, headers: json, body: '{}' },
      { name: 'a body over 64 KiB', status: 413, method: 'POST', path: `/api/set${token}`, headers: json,
        body: JSON.stringify({ set: ['Style/Mode=' + 'x'.repeat(70000)] }) },
      { name: 'an unknown resolution', status: 400, path: `/api/frame${token}&resolution=double` },
      { name: 'an unknown background', status: 400, path: `/api/frame${token}&background=url(x)` },
      { name: 'an unknown frame format', status: 400, path: `/api/frame${token}&format=jpeg` },
      { name: 'a change asking for a frame of an unknown resolution', status: 400, method: 'POST', path: `/api/set${token}`,
        headers: json, body: JSON.stringify({ set: ['Style/Mode=Arc'], render: { resolution: 'double' } }) },
      { name: 'an unknown path', status: 404, path: `/api/nothing${token}` },
    ];
    for (const c of cases) {
      const r = await raw(server, { ...c, headers: { Host: good, ...c.headers } });
      assert.equal(r.status, c.status, `${c.name}: ${r.body}`);
      assert.equal(r.type, 'application/json', c.name);
      assert.equal(typeof JSON.parse(r.body).error, 'string', c.name);
    }
    assert.ok(readFileSync(file).equals(saved), 'the project file is unchanged');
    const { data, headers } = await s.api(server, '/api/state');
    assert.equal(headers.get('X-State-Version'), '0');
    assert.deepEqual(data, s.showJson(file));

    // What is let in: each loopback name, the token by query or bearer.
    for (const hostName of [good, `localhost:${server.port}`, `[::1]:${server.port}`]) {
      assert.equal((await raw(server, { path: `/api/state${token}`, headers: { Host: hostName } })).status, 200, hostName);
    }
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

test('a page of another origin in the browser cannot change the project, even knowing the token', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  const target = `${server.origin}/api/set?token=${server.token}`;
  const attack = http.createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html');
    res.end(`<!doctype html><body>
      <form id="f" method="POST" action="${target}" enctype="text/plain">
        <input name='{"set": ["Style/Mode=Arc"], "x": "' value='"}'></form>
      <script>
        window.results = [];
        const body = JSON.stringify({ set: ['Style/Mode=Pipe'] });
        fetch(${JSON.stringify(target)}, { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body })
          .then(() => results.push('no-cors sent'), (e) => results.push('no-cors failed'));
        fetch(${JSON.stringify(target)}, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body })
          .then((r) => results.push('cors ' + r.status), (e) => results.push('cors blocked'));
      </script></body>`);
  });
  await new Promise((done) => attack.listen(0, '127.0.0.1', done));
  try {
    const saved = readFileSync(file);
    const page = await context.newPage();
    await page.goto(`http://localhost:${attack.address().port}/`);
    await page.waitForFunction(() => window.results.length === 2);
    assert.ok((await page.evaluate(() => window.results)).includes('cors blocked'));
    const [posted] = await Promise.all([page.waitForNavigation(), page.evaluate(() => document.getElementById('f').submit())]);
    assert.equal(posted.status(), 403);
    assert.ok(readFileSync(file).equals(saved), 'the project file is unchanged');
    assert.equal((await s.api(server, '/api/state')).headers.get('X-State-Version'), '0');
    await page.close();
  } finally {
    attack.close();
    assert.equal((await server.stop()).code, 0);
  }
});

test('changes from many clients at once all land, one at a time, and the file holds them', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  try {
    const values = Array.from({ length: 24 }, (_, i) => i + 1);
    const answers = await Promise.all(values.flatMap((v) => [
      s.api(server, '/api/set', { method: 'POST', body: { set: [`Trim Paths/Start=${v}`, `Dashes/Dash=${v}`] } }),
      s.api(server, '/api/frame?resolution=quarter'),
    ]));
    const versions = answers.filter((a) => a.headers.get('Content-Type') === 'application/json').map((a) => {
      assert.equal(a.status, 200);
      return Number(a.headers.get('X-State-Version'));
    });
    assert.deepEqual([...versions].sort((a, b) => a - b), values, 'each change got a version of its own');
    for (const a of answers) assert.equal(a.status, 200);
    // The last change answered is the one the file and the state hold, both controls together.
    const last = answers.filter((a) => a.headers.get('Content-Type') === 'application/json')
      .find((a) => Number(a.headers.get('X-State-Version')) === values.length).data;
    const value = (state, path) => state.controls.find((c) => c.path === path).value;
    const stored = s.showJson(file);
    assert.equal(value(stored, 'Trim Paths/Start'), value(last, 'Trim Paths/Start'));
    assert.equal(value(stored, 'Dashes/Dash'), value(last, 'Dashes/Dash'));
    assert.equal(value(stored, 'Dashes/Dash'), value(stored, 'Trim Paths/Start'), 'one change is never split');
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

// A low limit, so that the bucket empties however slowly this build answers (a sanitized one
// answers a few hundred a second, which the default of 1000 would never see).
test('too many requests at once are told to slow down', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file, '--max-rate', '20');
  const agent = new http.Agent({ keepAlive: true, maxSockets: 16 });
  try {
    const path = `/api/controls?token=${server.token}`;
    const answers = await Promise.all(Array.from({ length: 400 }, () => raw(server, { path, agent })));
    const limited = answers.filter((a) => a.status === 429);
    assert.ok(limited.length > 0, 'no 429 among 400 requests at once');
    assert.equal(limited[0].retryAfter, '1');
    assert.equal(typeof JSON.parse(limited[0].body).error, 'string');
    assert.ok(answers.every((a) => a.status === 200 || a.status === 429));
  } finally {
    agent.destroy();
    assert.equal((await server.stop()).code, 0);
  }
});

// One change on a connection of its own; settles with how its answer ended, never rejects.
function changeOnce(server, value) {
  const body = JSON.stringify({ set: [`Trim Paths/Start=${value}`] });
  return new Promise((resolve) => {
    const req = http.request({
      host: '127.0.0.1', port: server.port, method: 'POST', path: '/api/set', agent: false,
      headers: { Authorization: `Bearer ${server.token}`, Origin: server.origin, 'Content-Type': 'application/json',
        'Content-Length': Buffer.byteLength(body) },
    }, (res) => {
      let data = '';
      res.on('data', (d) => { data += d; });
      res.on('error', () => {});
      res.on('close', () => resolve({ status: res.statusCode, complete: res.complete, body: data }));
    });
    req.on('error', (e) => resolve({ failed: e.code }));
    req.end(body);
  });
}

// A change the server saved must not lose its answer to the stop: its client would take it for
// one that failed.
test('a stop answers in full the changes it has begun, and the file holds the last one answered', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  const stopped = new Promise((resolve) => setTimeout(() => resolve(server.stop()), 300));
  const answers = [];
  for (let k = 1; ; k += 1) {
    const a = await changeOnce(server, k / 100);
    answers.push(a);
    if (a.failed || a.status !== 200 || !a.complete) break;
  }
  assert.equal((await stopped).code, 0);
  assert.ok(answers.length > 2, 'changes were answered before the stop');
  const cut = answers.filter((a) => a.status === 200 && !a.complete);
  assert.deepEqual(cut, [], 'no answer of a saved change is cut off');
  const last = answers.at(-1);
  assert.ok(last.failed || last.status === 503, `the change after the stop is refused: ${JSON.stringify(last)}`);
  const saved = JSON.parse(answers.filter((a) => a.status === 200).at(-1).body);
  const value = (state) => state.controls.find((c) => c.path === 'Trim Paths/Start').value;
  assert.equal(value(s.showJson(file)), value(saved));
});

// --open hands the desktop's opener a page of this user's, never the URL: every user of the
// machine can read a command line. The opener here is a script on PATH that records what it was
// given, as the desktop's would be run.
test('--open gives the browser a private page that leads to the URL, gone when serve stops', async () => {
  const { dir, file } = s.newProject();
  const bin = join(dir, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh
page=$(printf '%s' "$1" | sed 's|^file://||')
printf '%s\n' "$@" > "${dir}/args"
stat -c '%a' "$page" > "${dir}/mode"
stat -c '%a' "$(dirname "$page")" > "${dir}/folder-mode"
cp "$page" "${dir}/page"
`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const runtime = join(dir, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const saved = { PATH: process.env.PATH, XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR, TMPDIR: process.env.TMPDIR };
  const cases = [
    { name: 'in $XDG_RUNTIME_DIR', env: { XDG_RUNTIME_DIR: runtime }, folder: (page) => page.startsWith(`${runtime}/`),
      stop: ['SIGTERM', 0] },
    // A closed terminal stops it too, and the page goes as well.
    { name: 'in a private folder of its own', env: { XDG_RUNTIME_DIR: '', TMPDIR: dir },
      folder: (page) => page.startsWith(`${dir}/spanlet-serve-`), stop: ['SIGHUP', 129] },
  ];
  try {
    for (const c of cases) {
      Object.assign(process.env, { PATH: `${bin}:${saved.PATH}`, ...c.env });
      const server = await s.serve(file, '--open');
      const read = (name) => readFileSync(join(dir, name), 'utf8').trim();
      for (let i = 0; i < 100 && !existsSync(join(dir, 'page')); i += 1) await new Promise((r) => setTimeout(r, 50));
      const args = read('args');
      assert.ok(!args.includes(server.token), `${c.name}: the opener's command line holds no token: ${args}`);
      const page = decodeURIComponent(args.replace(/^file:\/\//, ''));
      assert.ok(c.folder(page), `${c.name}: ${page}`);
      assert.equal(read('mode'), '600', c.name);
      assert.equal(read('folder-mode'), '700', c.name);
      assert.ok(read('page').includes(`content="0;url=${server.url}"`), `${c.name}: ${read('page')}`);
      assert.equal((await server.stop(c.stop[0])).code, c.stop[1], c.name);
      assert.ok(!existsSync(page), `${c.name}: the page goes with the server`);
      if (!page.startsWith(runtime)) assert.ok(!existsSync(join(page, '..')), `${c.name}: and its folder`);
      for (const name of ['args', 'mode', 'folder-mode', 'page']) rmSync(join(dir, name));
      s.host('show', file);  // the project is still whole
    }
  } finally {
    for (const [k, v] of Object.entries(saved)) {
      if (v === undefined) delete process.env[k];
      else process.env[k] = v;
    }
  }
});

// Asked to stop: 0; a hangup or a quit: 128 + the signal, as every command says which came.
for (const [signal, exitCode] of [['SIGTERM', 0], ['SIGINT', 0], ['SIGHUP', 129], ['SIGQUIT', 131]]) {
  test(`${signal} stops serve with ${exitCode} and the last change saved`, async () => {
    const { file } = s.newProject();
    const server = await s.serve(file);
    const answer = await s.api(server, '/api/set', { method: 'POST', body: { set: ['Style/Line Width=33'] } });
    assert.equal(answer.status, 200);
    const { code } = await server.stop(signal);
    assert.equal(code, exitCode);
    const { changes, notes, ...state } = answer.data;
    assert.deepEqual(changes, ['Style/Line Width: 10 -> 33']);
    assert.deepEqual(s.showJson(file), state);
  });
}

test('under nohup a hangup leaves serve running', async () => {
  const { file } = s.newProject();
  const server = await s.serveIgnoringHangup(file);
  process.kill(server.pid, 'SIGHUP');
  await new Promise((r) => setTimeout(r, 200));
  const answer = await s.api(server, '/api/set', { method: 'POST', body: { set: ['Style/Line Width=34'] } });
  assert.equal(answer.status, 200);
  assert.equal((await server.stop()).code, 0);
});

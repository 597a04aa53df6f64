// serve's connections against unlucky and hostile clients, over raw sockets: a huge body to a
// refused request is answered without being read, slow and idle sockets cannot keep other
// clients waiting, a port in use is never shared, and a stop says what it did.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import * as s from './support.mjs';

const HUNDRED_MB = 100 * 1024 * 1024;

// Sends the head, then as much of a 100 MB body as the server takes, until it answers and ends
// the connection (or 5 s pass); resolves with what came back and how much of the body went out.
function hugeBody(server, head) {
  return new Promise((resolve) => {
    const socket = net.connect(server.port, '127.0.0.1');
    const chunk = Buffer.alloc(64 * 1024, 0x61);
    let sent = 0;
    let answer = '';
    let finished = false;
    const done = () => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      socket.destroy();
      resolve({ sent, answer });
    };
    const timer = setTimeout(done, 5000);
    const pump = () => {
      while (!finished && sent < HUNDRED_MB) {
        sent += chunk.length;
        if (!socket.write(chunk)) return socket.once('drain', pump);
      }
    };
    socket.on('connect', () => { socket.write(head); pump(); });
    socket.on('data', (d) => { answer += d.toString('latin1'); });
    socket.on('error', done);
    socket.on('close', done);
  });
}

test('a 100 MB body to a refused request is answered 403 or 413 without being read', async () => {
  const { file } = s.newProject();
  const saved = readFileSync(file);
  const server = await s.serve(file);
  try {
    const host = `Host: 127.0.0.1:${server.port}\r\n`;
    const change = `Authorization: Bearer ${server.token}\r\nOrigin: ${server.origin}\r\nContent-Type: application/json\r\n`;
    const cases = [
      { name: 'no token', head: `POST /api/set HTTP/1.1\r\n${host}Content-Length: ${HUNDRED_MB}\r\n\r\n`, status: 403 },
      { name: 'a change too large', head: `POST /api/set HTTP/1.1\r\n${host}${change}Content-Length: ${HUNDRED_MB}\r\n\r\n`, status: 413 },
      // curl's way with a large body: it waits to be told to go on, and must be refused instead.
      { name: 'waiting for 100 Continue', status: 413,
        head: `POST /api/set HTTP/1.1\r\n${host}${change}Expect: 100-continue\r\nContent-Length: ${HUNDRED_MB}\r\n\r\n` },
      { name: 'a GET with a body', head: `GET /api/state HTTP/1.1\r\n${host}Content-Length: ${HUNDRED_MB}\r\n\r\n`, status: 403 },
    ];
    for (const c of cases) {
      const { sent, answer } = await hugeBody(server, c.head);
      assert.match(answer, new RegExp(`^HTTP/1.1 ${c.status} `), `${c.name}: ${answer.slice(0, 80)}`);
      assert.doesNotMatch(answer, /100 Continue/, c.name);
      assert.match(answer, /\r\nConnection: close\r\n/i, c.name);
      // What the kernel's socket buffers and a moment's drain take: nowhere near the body.
      assert.ok(sent < 24 * 1024 * 1024, `${c.name}: ${(sent / 1048576).toFixed(1)} MB of the body went out`);
    }
    const after = await s.api(server, '/api/state');
    assert.equal(after.status, 200);
    assert.ok(readFileSync(file).equals(saved), 'the project is unchanged');
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

// A connection that sends a byte at a time, and one that sends nothing.
function trickle(server, everyMs) {
  const socket = net.connect(server.port, '127.0.0.1');
  const text = `GET /api/state?token=${server.token} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nX-Slow: ${'x'.repeat(400)}`;
  let at = 0;
  let answer = '';
  const closed = new Promise((resolve) => socket.on('close', resolve));
  socket.on('data', (d) => { answer += d; });
  socket.on('error', () => {});
  const timer = everyMs ? setInterval(() => { if (at < text.length) socket.write(text[at++]); }, everyMs) : null;
  return { socket, closed, answer: () => answer, stop: () => { clearInterval(timer); socket.destroy(); } };
}

test('dozens of slow and idle connections do not keep other clients waiting, and are let go', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  const slow = [];
  try {
    for (let i = 0; i < 40; ++i) slow.push(trickle(server, 100));
    for (let i = 0; i < 40; ++i) slow.push(trickle(server, 0));
    await new Promise((r) => setTimeout(r, 500));
    for (let round = 0; round < 5; ++round) {
      const started = Date.now();
      const answers = await Promise.all(Array.from({ length: 8 }, () => s.api(server, '/api/state')));
      for (const a of answers) assert.equal(a.status, 200);
      assert.ok(Date.now() - started < 1000, `round ${round}: ${Date.now() - started} ms for 8 requests`);
    }
    // A request must come whole within 5 s of its first byte, and nothing is waited for longer
    // than 2 s between requests: the trickling ones are told so, the idle ones let go.
    await Promise.all(slow.map((c) => c.closed));
    assert.match(slow[0].answer(), /^HTTP\/1.1 408 /);
    assert.equal(slow[40].answer(), '');
  } finally {
    for (const c of slow) c.stop();
    assert.equal((await server.stop()).code, 0);
  }
});

test('a second serve on a port in use fails naming the port, and the first keeps it', async () => {
  const { file } = s.newProject();
  const first = await s.serve(file);
  try {
    const second = s.newProject('other.json');
    const run = spawnSync(s.HOST, ['serve', second.file, '--port', String(first.port)], { encoding: 'utf8', timeout: 5000 });
    assert.equal(run.status, 1, run.stderr);
    assert.equal(run.stdout, '');
    assert.match(run.stderr, new RegExp(`port ${first.port} on 127\\.0\\.0\\.1: .*using it; choose another --port`));
    // Every request still reaches the first: nothing shares the port.
    for (let i = 0; i < 20; ++i) assert.equal((await s.api(first, '/api/state')).status, 200);
  } finally {
    assert.equal((await first.stop()).code, 0);
  }
});

test('a stop says in one line that the project is saved, after the first line as it always was', async () => {
  for (const signal of ['SIGINT', 'SIGTERM']) {
    const { file } = s.newProject();
    const server = await s.serve(file);
    const changed = await s.api(server, '/api/set', { method: 'POST', body: { set: ['Style/Line Width=33'] } });
    assert.equal(changed.status, 200);
    assert.equal((await server.stop(signal)).code, 0, signal);
    assert.deepEqual(server.stdout().split('\n'),
      [`serving http://127.0.0.1:${server.port}/?token=${server.token}`, `saved ${file} and stopped`, ''], signal);
    assert.equal(s.showJson(file).controls.find((c) => c.path === 'Style/Line Width').value, 33);
  }
});

// Render from the page in Chromium against the real serve: the range set with I and O rendered
// beside the project with a progress bar that reaches 100 and a link to the output, byte for byte
// what spanlet-host render writes; a second render asked for while one runs is refused with a
// message, and a render never replaces what is there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

// Every value the progress bar shows until it says 100.
async function progressUntilDone(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const bar = document.querySelector('[role=progressbar][aria-label=Render]');
    const seen = [];
    const look = () => {
      const now = Number(bar.getAttribute('aria-valuenow'));
      if (seen.at(-1) !== now) seen.push(now);
      if (now === 100) return resolve(seen);
      if (document.getElementById('status').classList.contains('error')) return reject(new Error(document.getElementById('status').textContent));
      setTimeout(look, 5);
    };
    look();
  }));
}

test('Render writes the range beside the project as render does, with progress to 100 and a link to the output', () => s.onPage(context, { new: ['shot.json', '--size', '320x180', '--duration', '12'], key: ['Style/Line Width@0=2', 'Style/Line Width@11=40', 'End@0=50,50', 'End@11=300,160'] }, async ({ page, errors, dir, file }) => {
  await s.goToFrame(page, 3);
  await page.keyboard.press('i');
  await s.goToFrame(page, 8);
  await page.keyboard.press('o');
  await page.getByRole('button', { name: 'Render' }).click();
  const seen = await progressUntilDone(page);
  assert.equal(seen.at(-1), 100);
  assert.ok(seen.every((v, i) => i === 0 || v >= seen[i - 1]), `the bar only grows: ${seen}`);

  const out = join(dir, 'shot-render');
  assert.deepEqual(readdirSync(out), ['shot_0003.png', 'shot_0004.png', 'shot_0005.png', 'shot_0006.png', 'shot_0007.png', 'shot_0008.png']);
  s.host('render', file, '--frames', '3-8', '--out', join(dir, 'cli_[####].png'));
  for (let f = 3; f <= 8; ++f) {
    const name = `_000${f}.png`;
    assert.ok(readFileSync(join(out, `shot${name}`)).equals(readFileSync(join(dir, `cli${name}`))), `frame ${f}`);
  }
  const link = page.getByRole('link', { name: /^Open the first frame/ });
  const href = await link.getAttribute('href');
  const fetched = await page.evaluate(async (url) => Array.from(new Uint8Array(await (await fetch(url)).arrayBuffer())), href);
  assert.ok(Buffer.from(fetched).equals(readFileSync(join(out, 'shot_0003.png'))), 'the link serves the output');
  await s.screenshot(page, 'render-done');
  assert.deepEqual(errors, []);
}));

test('a second Render while one runs is refused with a message; a render never replaces an output that is there', () => s.onPage(context, ['busy.json', '--size', '640x360', '--duration', '90'], async ({ page, dir, file }) => {
  // The name the page would take holds a render already.
  mkdirSync(join(dir, 'busy-render'));
  s.host('render', file, '--frames', '0', '--out', join(dir, 'busy-render', 'old_[####].png'));
  const before = readFileSync(join(dir, 'busy-render', 'old_0000.png'));
  // Both clicks at once: the second reaches the host while the first render runs.
  await page.$eval('#render', (b) => { b.click(); b.click(); });
  await page.waitForFunction(() => /a render is running/.test(document.getElementById('status').textContent));
  await s.screenshot(page, 'render-refused');
  await page.waitForFunction(() => document.querySelector('[role=progressbar]').getAttribute('aria-valuenow') === '100',
    null, { timeout: 60000 });
  assert.equal(readdirSync(join(dir, 'busy-render-2')).length, 90, 'the whole composition, into a free name');
  assert.deepEqual(readdirSync(join(dir, 'busy-render')), ['old_0000.png'], 'what was there stays');
  assert.ok(readFileSync(join(dir, 'busy-render', 'old_0000.png')).equals(before));
  assert.match(await page.getByRole('link', { name: /^Open the first frame/ }).textContent(), /busy-render-2/);
}));

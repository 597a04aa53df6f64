// The timeline in Chromium against the real serve and module: keys made through the API, the
// current time scrubbed in the page shows the interpolated frame, play advances the time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

test('scrubbing to a time between two keys draws the frame the host renders there; play moves the time', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  try {
    const keyed = await s.api(server, '/api/key', { method: 'POST', body: { key: ['Style/Line Width@0=2', 'Style/Line Width@30=60'] } });
    assert.equal(keyed.status, 200, JSON.stringify(keyed.data));
    const { page, errors } = await s.openPage(context, server);
    assert.equal(await page.locator('#timeline').isHidden(), false);
    await page.locator('#time').fill('15');
    await s.waitIdle(page);
    const drawn = await page.evaluate(() => {
      const p = window.spanletPreview;
      const c = document.getElementById('frame');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let covered = 0;
      for (let i = 3; i < data.length; i += 4) covered += data[i] > 0;
      return { time: p.trace.frames[p.trace.frames.length - 1].time, covered };
    });
    assert.equal(drawn.time, 15);
    // The host's frame at 15, as raw bytes: the same pixels are covered (alpha survives the canvas as zero or not).
    const raw = (await s.api(server, '/api/frame?resolution=full&format=rgba&time=15')).data;
    let covered = 0;
    for (let i = 3; i < raw.length; i += 4) covered += raw[i] > 0;
    assert.equal(drawn.covered, covered);
    const at0 = (await s.api(server, '/api/frame?resolution=full&format=rgba&time=0')).data;
    let thin = 0;
    for (let i = 3; i < at0.length; i += 4) thin += at0[i] > 0;
    assert.ok(covered > thin * 5, `Line Width 31 at frame 15 covers more than 2 at frame 0 (${covered}, ${thin})`);
    const values = (await s.api(server, '/api/values?time=15')).data.values;
    assert.equal(values.find((v) => v.path === 'Style/Line Width').value, 31);
    assert.equal((await s.api(server, '/api/frame?time=100000')).status, 400);
    await s.screenshot(page, 'timeline-scrubbed');

    await page.getByRole('button', { name: 'Play' }).click();
    await page.waitForFunction(() => new Set(window.spanletPreview.trace.frames.map((f) => f.time)).size > 4);
    await page.getByRole('button', { name: 'Pause' }).click();
    assert.deepEqual(errors, []);
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

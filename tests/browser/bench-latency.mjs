// Latency of the preview page: from a drag step of the End handle in the page (the pointer event's
// handler) to the new frame drawn on the page's canvas, over a scripted 200-step drag of a
// 1920x1080 layer at Full and Half, beside the module's own render time for the same frames (the
// server's X-Render-Ms). A second, free-running drag (a step every 8 ms, never waiting) counts
// the frames that arrived stale and the most frame requests ever queued.
// Usage: SPANLET_HOST=build/release/bin/spanlet-host node tests/browser/bench-latency.mjs [STEPS]
import * as s from './support.mjs';

const STEPS = Number(process.argv[2] || 200);

const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b);
  const at = (v.length - 1) * q;
  const lo = Math.floor(at);
  return v[lo] + (v[Math.min(lo + 1, v.length - 1)] - v[lo]) * (at - lo);
};

async function endHandleCentre(page) {
  const box = await page.locator('#overlay [data-key="point:End"] circle').first().boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

async function run(context, resolution) {
  const { file } = s.newProject('bench.json', '--size', '1920x1080');
  s.host('set', file, 'Additional Lines=4', 'Style/Line Width=8');
  const server = await s.serve(file);
  try {
    const { page } = await s.openPage(context, server);
    await page.selectOption('#resolution', resolution);
    await s.waitIdle(page);
    const [x0, y0] = await endHandleCentre(page);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    const latency = [];
    const painted = [];
    const render = [];
    for (let i = 1; i <= STEPS; ++i) {
      const before = await page.evaluate(() => window.spanletPreview.trace.changes.length);
      // A circle of 120 screen pixels: every step a new End.
      const a = (i / STEPS) * 2 * Math.PI;
      await page.mouse.move(x0 - 120 + 120 * Math.cos(a), y0 + 120 * Math.sin(a));
      const step = await page.evaluate(async (before) => {
        const p = window.spanletPreview;
        for (;;) {
          const change = p.trace.changes[before];
          if (change) {
            const frame = p.trace.frames.find((f) => f.version >= change.version && f.drawnAt >= change.at);
            if (frame && !p.busy()) {
              const paintedAt = await new Promise((done) => requestAnimationFrame(() => done(performance.now())));
              return { latency: frame.drawnAt - change.at, painted: paintedAt - change.at, render: frame.renderMs };
            }
          }
          await new Promise((done) => setTimeout(done, 0));
        }
      }, before);
      latency.push(step.latency);
      painted.push(step.painted);
      render.push(step.render);
    }
    await page.mouse.up();
    await s.waitIdle(page);

    // Free-running: steps come faster than frames; count what the page dropped and queued.
    const start = await page.evaluate(() => ({
      frames: window.spanletPreview.trace.frames.length, stale: window.spanletPreview.trace.staleFrames }));
    await page.evaluate(() => {
      const p = window.spanletPreview;
      p.maxQueued = 0;
      p.watch = setInterval(() => { p.maxQueued = Math.max(p.maxQueued, p.pending()); }, 1);
    });
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    for (let i = 1; i <= STEPS; ++i) {
      const a = (i / STEPS) * 2 * Math.PI;
      await page.mouse.move(x0 - 120 + 120 * Math.cos(a), y0 + 120 * Math.sin(a));
      await new Promise((done) => setTimeout(done, 8));
    }
    await page.mouse.up();
    await s.waitIdle(page);
    const free = await page.evaluate((start) => {
      const p = window.spanletPreview;
      clearInterval(p.watch);
      return { frames: p.trace.frames.length - start.frames, stale: p.trace.staleFrames - start.stale,
        maxQueued: p.maxQueued };
    }, start);
    return { resolution, latency, painted, render, free };
  } finally {
    await server.stop();
  }
}

const context = await s.launch();
try {
  const rows = [];
  for (const resolution of ['full', 'half']) rows.push(await run(context, resolution));
  const ms = (v) => v.toFixed(2).padStart(7);
  console.log(`spanlet-host serve: drag of End, ${STEPS} steps, 1920x1080 layer, Additional Lines 4 (ms)`);
  console.log('resolution | latency median | p95     | to next paint median | module render median | p95     | page+server median | free drag: frames, stale, most queued');
  for (const r of rows) {
    const overhead = quantile(r.latency.map((l, i) => l - r.render[i]), 0.5);
    console.log(`${r.resolution.padEnd(10)} | ${ms(quantile(r.latency, 0.5))}        | ${ms(quantile(r.latency, 0.95))} | ` +
      `${ms(quantile(r.painted, 0.5))}              | ${ms(quantile(r.render, 0.5))}             | ${ms(quantile(r.render, 0.95))} | ` +
      `${ms(overhead)}            | ${r.free.frames}, ${r.free.stale}, ${r.free.maxQueued}`);
  }
} finally {
  await context.close();
}

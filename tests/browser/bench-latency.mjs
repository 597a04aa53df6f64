// Speed of the preview page in Chromium, from the input event to the new frame on the page's
// canvas, at 640x360 and on a 1920x1080 project (Additional Lines 4, 60 fps, 240 frames):
// - a drag of the Line Width slider, one pointer step at a time, at Full and at Half, from the
//   input event's handler (and, for the page that records it, from the event's own timestamp,
//   which Chromium, delivering pointer moves with the display frame, sets up to a frame earlier);
// - the first frame after a jump to a far frame (a click on the time ruler, frames never drawn);
// - playback at 60 fps over 240 frames: the frames dropped;
// and the module's own render time for the dragged frames (the server's X-Render-Ms).
// Usage: SPANLET_HOST=build/release/bin/spanlet-host node tests/browser/bench-latency.mjs [STEPS]
import * as s from './support.mjs';

const STEPS = Number(process.argv[2] || 120);
const JUMPS = 40;
const SIZES = ['640x360', '1920x1080'];

const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b);
  const at = (v.length - 1) * q;
  const lo = Math.floor(at);
  return v[lo] + (v[Math.min(lo + 1, v.length - 1)] - v[lo]) * (at - lo);
};

function project(size) {
  const { file } = s.newProject('bench.json', '--size', size, '--fps', '60', '--duration', '240');
  s.host('set', file, 'Additional Lines=4', 'Style/Line Width=8');
  return file;
}

// Waits for the change made after `before` changes were traced to be drawn; its latency is from
// the input event to the frame's pixels on the canvas.
function drawnAfter(page, before) {
  return page.evaluate(async (before) => {
    const p = window.spanletPreview;
    for (;;) {
      const change = p.trace.changes[before];
      if (change) {
        const frame = p.trace.frames.find((f) => f.version >= change.version && f.drawnAt >= change.at);
        if (frame && !p.busy()) {
          return { latency: frame.drawnAt - change.at, render: frame.renderMs,
            fromStamp: change.inputAt === null || change.inputAt === undefined ? null : frame.drawnAt - change.inputAt };
        }
      }
      await new Promise((done) => setTimeout(done, 0));
    }
  }, before);
}

async function drag(page, resolution) {
  await page.selectOption('#resolution', resolution);
  await s.waitIdle(page);
  const slider = page.getByRole('slider', { name: /^Line Width( slider)?$/ });
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  let x = box.x + box.width * 0.1;
  await page.mouse.move(x, y);
  await page.mouse.down();
  // Past the few pixels a press may wander before it counts as a drag.
  x += 4;
  await page.mouse.move(x, y);
  await s.waitIdle(page);
  const latency = [];
  const render = [];
  const stamped = [];
  for (let i = 0; i < STEPS; ++i) {
    const before = await page.evaluate(() => window.spanletPreview.trace.changes.length);
    x += i < STEPS / 2 ? 1 : -1;
    await page.mouse.move(x, y);
    const step = await drawnAfter(page, before);
    latency.push(step.latency);
    render.push(step.render);
    if (step.fromStamp !== null) stamped.push(step.fromStamp);
  }
  await page.mouse.up();
  await s.waitIdle(page);
  return { latency, render, stamped };
}

// Clicks far apart on the time ruler (or sets the old page's range input), each at a frame not
// drawn before; the time from the input event to that frame on the canvas.
async function jumps(page) {
  await page.selectOption('#resolution', 'full');
  await s.waitIdle(page);
  const ruler = page.getByRole('slider', { name: 'Time', exact: true });
  const legacy = (await ruler.count()) === 0;
  const box = legacy ? null : await ruler.boundingBox();
  const out = [];
  for (let i = 0; i < JUMPS; ++i) {
    const frame = i % 2 ? 20 + i : 220 - i;
    const before = await page.evaluate(() => window.spanletPreview.trace.frames.length);
    if (legacy) {
      await page.locator('#time').fill(String(frame));
    } else {
      await page.mouse.click(box.x + ((frame + 0.5) / 240) * box.width, box.y + box.height / 2);
    }
    out.push(await page.evaluate(async ({ before }) => {
      const p = window.spanletPreview;
      for (;;) {
        const f = p.trace.frames.slice(before).find((x) => x.time === p.page.time);
        if (f && !p.busy()) return f.drawnAt - (f.inputAt ?? f.requestedAt);
        await new Promise((done) => setTimeout(done, 0));
      }
    }, { before }));
  }
  return out;
}

async function play(page) {
  await page.selectOption('#resolution', 'full');
  await s.waitIdle(page);
  await page.getByRole('button', { name: 'Play' }).click();
  await page.waitForFunction(() => {
    const c = window.spanletPreview.playback();
    return c.drawn + c.dropped >= 240;
  }, null, { timeout: 60000, polling: 50 });
  const counts = await page.evaluate(() => window.spanletPreview.playback());
  await page.getByRole('button', { name: 'Pause' }).click();
  return counts;
}

async function measure(context, size) {
  const server = await s.serve(project(size));
  try {
    const { page } = await s.openPage(context, server);
    // Playback and jumps first, on the project as made: the drags leave Line Width wider.
    const playback = await play(page);
    const jump = await jumps(page);
    const full = await drag(page, 'full');
    const half = await drag(page, 'half');
    return { size, full, half, jump, playback };
  } finally {
    await server.stop();
  }
}

const context = await s.launch();
try {
  const rows = [];
  for (const size of SIZES) rows.push(await measure(context, size));
  const ms = (v) => v.toFixed(2).padStart(6);
  console.log(`spanlet-host serve in headless Chromium: ${STEPS} drag steps of Line Width, ${JUMPS} far jumps, ` +
    'playback of 240 frames at 60 fps (ms from the input event to the frame on the canvas)');
  console.log('size      | drag full median | p95    | drag half median | p95    | render full median | far jump median | p95    | playback dropped | drag full from the event\'s timestamp: median, p95');
  for (const r of rows) {
    const dropped = `${r.playback.dropped} of ${r.playback.drawn + r.playback.dropped}`;
    console.log(`${r.size.padEnd(9)} | ${ms(quantile(r.full.latency, 0.5))}           | ${ms(quantile(r.full.latency, 0.95))} | ` +
      `${ms(quantile(r.half.latency, 0.5))}           | ${ms(quantile(r.half.latency, 0.95))} | ` +
      `${ms(quantile(r.full.render, 0.5))}             | ${ms(quantile(r.jump, 0.5))}          | ${ms(quantile(r.jump, 0.95))} | ${dropped.padEnd(16)} | ` +
      (r.full.stamped.length ? `${ms(quantile(r.full.stamped, 0.5))}, ${ms(quantile(r.full.stamped, 0.95))}` : '-'));
  }
} finally {
  await context.close();
}

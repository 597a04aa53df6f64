// The composition viewer in Chromium against the real serve and module: dragging the End handle
// and the nulls Create Nulls made, picking a point with the crosshair, undo; the frame's pixels
// read back from the page's canvas.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

// The most opaque canvas pixel within r composition pixels of (x, y).
function alphaNear(page, x, y, r = 4) {
  return page.evaluate(([x, y, r]) => {
    const canvas = document.getElementById('frame');
    const { width: cw } = window.spanletPreview.page.state.layer;
    const k = canvas.width / cw;
    const size = Math.max(1, Math.round(2 * r * k));
    const data = canvas.getContext('2d').getImageData(Math.round((x - r) * k), Math.round((y - r) * k), size, size).data;
    let most = 0;
    for (let i = 3; i < data.length; i += 4) most = Math.max(most, data[i]);
    return most;
  }, [x, y, r]);
}

// The canvas against the host's raw frame: the same alpha everywhere and, where a pixel is
// opaque, the same colour (the canvas keeps premultiplied pixels, so elsewhere colour rounds).
// The page draws only what changed, so a pixel it failed to clear or write shows here.
async function canvasIsHostsFrame(page, server, resolution) {
  const raw = (await s.api(server, `/api/frame?resolution=${resolution}&format=rgba`)).data;
  const drawn = Buffer.from(await page.evaluate(() => {
    const c = document.getElementById('frame');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  }));
  assert.equal(drawn.length, raw.length);
  let wrong = 0;
  for (let i = 0; i < raw.length; i += 4) {
    if (drawn[i + 3] !== raw[i + 3] || (raw[i + 3] === 255 && drawn.compare(raw, i, i + 3, i, i + 3) !== 0)) wrong += 1;
  }
  assert.equal(wrong, 0, `${wrong} pixels of the canvas differ from the host's frame`);
}

// Composition pixels to the page's pixels, through the stage's box.
async function toScreen(page, x, y) {
  const box = await page.locator('#stage').boundingBox();
  const { width, height } = await page.evaluate(() => window.spanletPreview.page.state.layer);
  return [box.x + (x / width) * box.width, box.y + (y / height) * box.height];
}

async function drag(page, handle, x, y, steps = 12) {
  const box = await page.locator(`#overlay [data-key="${handle}"]`).locator("circle, rect").first().boundingBox();
  const from = [box.x + box.width / 2, box.y + box.height / 2];
  const to = await toScreen(page, x, y);
  await page.mouse.move(...from);
  await page.mouse.down();
  for (let i = 1; i <= steps; ++i) {
    await page.mouse.move(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
  }
  await page.mouse.up();
  await s.waitIdle(page);
}

// One composition pixel is this many screen pixels at the zoom, so a drag lands within it.
const slack = async (page) => page.evaluate(() => {
  const stage = document.getElementById('stage').getBoundingClientRect();
  return 1.5 * window.spanletPreview.page.state.layer.width / stage.width + 0.5;
});

const near = (actual, expected, within, what) =>
  assert.ok(Math.abs(actual[0] - expected[0]) <= within && Math.abs(actual[1] - expected[1]) <= within,
    `${what}: ${actual} is not within ${within} of ${expected}`);

for (const view of [{ resolution: 'full', zoom: 'fit' }, { resolution: 'half', zoom: '0.5' }]) {
  test(`dragging End moves the point and the frame follows (${view.resolution}, zoom ${view.zoom})`, async () => {
    const { file } = s.newProject();
    const server = await s.serve(file);
    try {
      const { page, errors } = await s.openPage(context, server);
      await page.selectOption('#resolution', view.resolution);
      await page.selectOption('#zoom', view.zoom);
      await s.waitIdle(page);
      assert.equal(await page.$eval('#frame', (c) => c.width), view.resolution === 'full' ? 1920 : 960);
      assert.ok(await alphaNear(page, 1440, 810) > 0, 'the line ends at the default End');

      await drag(page, 'point:End', 1200, 300);
      const { data } = await s.api(server, '/api/state');
      const end = data.controls.find((c) => c.path === 'End').value;
      near(end, [1200, 300], await slack(page), 'End after the drag');
      assert.ok(await alphaNear(page, end[0], end[1]) > 200, 'the frame is drawn at the new end');
      assert.equal(await alphaNear(page, 1440, 810), 0, 'nothing is left at the old end');
      await canvasIsHostsFrame(page, server, view.resolution);
      assert.deepEqual(s.showJson(file).controls.find((c) => c.path === 'End').value, end, 'the file holds the end');
      await s.screenshot(page, `viewer-drag-end-${view.resolution}`);
      assert.deepEqual(errors, []);
    } finally {
      assert.equal((await server.stop()).code, 0);
    }
  });
}

test('Create Nulls adds two nulls that drive Start and End; dragging a null moves the end; undo removes them', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  try {
    const { page } = await s.openPage(context, server);
    await page.getByRole('button', { name: 'Create Nulls' }).click();
    await s.waitIdle(page);
    let state = (await s.api(server, '/api/state')).data;
    const nulls = state.layers.filter((l) => l.kind === 'null');
    assert.equal(nulls.length, 2);
    const end = state.controls.find((c) => c.path === 'End');
    const endNull = nulls.find((l) => end.expression && end.expression.includes(`"${l.name}"`));
    assert.ok(endNull, `End's expression ${end.expression} names one of the nulls`);
    assert.equal(await page.locator('#overlay .handle.null').count(), 2);
    // The point an expression drives is shown where the expression puts it, and is not draggable.
    const endHandle = page.locator('#overlay [data-key="point:End"]');
    assert.match(await endHandle.getAttribute('class'), /driven/);
    await s.screenshot(page, 'viewer-nulls');

    await drag(page, `layer:${endNull.source}:${endNull.name}`, 1000, 700);
    const values = (await s.api(server, '/api/values')).data.values;
    const handed = values.find((v) => v.path === 'End').value;
    near(handed, [1000, 700], await slack(page), 'End as its null puts it');
    state = (await s.api(server, '/api/state')).data;
    assert.deepEqual(state.layers.find((l) => l.name === endNull.name).position, handed);
    assert.ok(await alphaNear(page, handed[0], handed[1]) > 200, 'the frame is drawn at the null');
    const at = (await endHandle.getAttribute('transform')).match(/translate\(([-\d.e]+) ([-\d.e]+)\)/);
    near([Number(at[1]), Number(at[2])], handed, 0.01, 'the End handle sits on its null');
    await s.screenshot(page, 'viewer-null-dragged');

    // The whole drag is one undo step, then Create Nulls is another.
    await page.locator('#overlay').focus().catch(() => {});
    await page.keyboard.press('Control+z');
    await s.waitIdle(page);
    state = (await s.api(server, '/api/state')).data;
    assert.deepEqual(state.layers.find((l) => l.name === endNull.name).position, endNull.position, 'the drag undone');
    await page.keyboard.press('Control+z');
    await s.waitIdle(page);
    state = (await s.api(server, '/api/state')).data;
    assert.deepEqual(state.layers.map((l) => l.kind), ['solid']);
    assert.deepEqual(state.controls.filter((c) => c.expression !== null), []);
    assert.deepEqual(state.undo, []);
    assert.deepEqual(state.redo, [`Move ${endNull.name}`, 'Tie Nulls'], 'the next to redo last');
    assert.equal(await page.locator('#overlay .handle.null').count(), 0);
    assert.equal(await page.locator('#undo').isDisabled(), true);
    await s.screenshot(page, 'viewer-undone');
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

test('the crosshair button places a point where the frame is clicked', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  try {
    const { page } = await s.openPage(context, server);
    await page.getByRole('button', { name: 'Pick Start on the frame' }).click();
    const [x, y] = await toScreen(page, 300, 900);
    await page.mouse.click(x, y);
    await s.waitIdle(page);
    near(s.showJson(file).controls.find((c) => c.path === 'Start').value, [300, 900], await slack(page), 'Start');
    assert.equal(await page.getByRole('button', { name: 'Pick Start on the frame' }).getAttribute('aria-pressed'), 'false');
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

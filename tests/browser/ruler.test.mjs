// The Time ruler in Chromium against the real serve: a slider over the composition's frames with
// labelled ticks, clicked for a time, zoomed by the wheel around the pointer and panned with
// Shift+wheel; marks for the keyed frames that jump there; a timeline that does not grow.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

const ruler = (page) => page.getByRole('slider', { name: 'Time', exact: true });

// The labelled ticks: [frame, its x on the screen].
async function labels(page) {
  return page.locator('#ruler .tick.major').evaluateAll((ticks) => ticks.map((t) => {
    const box = t.getBoundingClientRect();
    return [Number(t.textContent), box.left];
  }));
}

// The frame a click at x goes to.
async function frameUnder(page, x) {
  const box = await ruler(page).boundingBox();
  await page.mouse.click(x, box.y + box.height / 2);
  await s.waitIdle(page);
  return page.evaluate(() => window.spanletPreview.page.time);
}

test('the Time slider: its frames, its labelled ticks where their frames are, wheel zoom around the pointer and Shift+wheel pan', () => s.onPage(context, ['ruler.json', '--size', '320x180', '--fps', '24', '--duration', '240'], async ({ page, errors, file }) => {
  const slider = ruler(page);
  assert.equal(await slider.getAttribute('aria-valuemin'), '0');
  assert.equal(await slider.getAttribute('aria-valuemax'), '239');
  await s.goToFrame(page, 61);
  assert.equal(await slider.getAttribute('aria-valuenow'), '61');
  assert.equal(await slider.getAttribute('aria-valuetext'), '00:00:02:13, frame 61');

  const box = await slider.boundingBox();
  const whole = await labels(page);
  const step = whole[1][0] - whole[0][0];
  assert.ok(whole.length >= 4, `${whole.length} labels`);
  for (let i = 0; i < whole.length; ++i) {
    const [frame, x] = whole[i];
    assert.equal(frame, whole[0][0] + i * step, 'labels at a regular step');
    // A tick stands at its frame's middle: the ruler's width over 240 frames.
    assert.ok(Math.abs(x - (box.x + (box.width * (frame + 0.5)) / 240)) < 1.5, `the tick of frame ${frame} at ${x}`);
  }

  // Zoomed in around frame 180: it stays under the pointer, the ticks are finer.
  const x180 = box.x + (box.width * 180.5) / 240;
  await page.mouse.move(x180, box.y + box.height / 2);
  await page.mouse.wheel(0, -600);
  const zoomed = await labels(page);
  assert.ok(zoomed[1][0] - zoomed[0][0] < step, `labels every ${zoomed[1][0] - zoomed[0][0]} frames, not ${step}`);
  assert.ok(zoomed[0][0] > 0, 'the first frames are out of view');
  assert.ok(Math.abs((await frameUnder(page, x180)) - 180) <= 1, 'frame 180 stays under the pointer');

  // Shift+wheel pans towards the end: the frame under the same place moves on.
  await page.keyboard.down('Shift');
  await page.mouse.wheel(0, 200);
  await page.keyboard.up('Shift');
  const panned = await labels(page);
  assert.ok(panned[0][0] > zoomed[0][0], `panned from ${zoomed[0][0]} to ${panned[0][0]}`);
  assert.equal(panned[1][0] - panned[0][0], zoomed[1][0] - zoomed[0][0], 'panning keeps the zoom');
  assert.ok((await frameUnder(page, x180)) > 181);
  await s.screenshot(page, 'ruler-zoomed');

  // Zoomed all the way out again: the whole composition.
  await page.mouse.wheel(0, 5000);
  assert.deepEqual((await labels(page)).map(([f]) => f), whole.map(([f]) => f));
  assert.deepEqual(errors, []);
}));

test('keyed frames show as marks that go to their time, and keys, marks and ruler agree when zoomed; the timeline does not grow', () => s.onPage(context, { new: ['marks.json', '--size', '320x180'], key: ['Style/Line Width@0=4', 'Style/Line Width@30=40', 'End@75=200,100'] }, async ({ page, errors, file, server }) => {
  const marks = page.getByRole('group', { name: /^Keyframes/ }).getByRole('button');
  assert.deepEqual(await marks.evaluateAll((m) => m.map((x) => x.getAttribute('aria-label'))),
    ['Go to frame 0: keys of Style/Line Width', 'Go to frame 30: keys of Style/Line Width', 'Go to frame 75: keys of End']);
  await page.getByRole('button', { name: 'Go to frame 75: keys of End' }).click();
  await s.waitIdle(page);
  assert.equal(await ruler(page).getAttribute('aria-valuenow'), '75');
  assert.equal(await page.evaluate(() => window.spanletPreview.trace.frames.at(-1).time), 75);

  // Zoomed in: the key at 30, its mark and the ruler's place for frame 30 line up.
  const box = await ruler(page).boundingBox();
  await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2);
  await page.mouse.wheel(0, -400);
  const centre = async (locator) => { const b = await locator.boundingBox(); return b.x + b.width / 2; };
  const mark30 = await centre(page.getByRole('button', { name: 'Go to frame 30: keys of Style/Line Width' }));
  const key30 = await centre(page.getByRole('button', { name: /^Style\/Line Width key at frame 30,/ }));
  assert.ok(Math.abs(mark30 - key30) < 1.5, `mark at ${mark30}, key at ${key30}`);
  assert.equal(await frameUnder(page, mark30), 30);

  // More keyed controls: more tracks inside the same height.
  const height = async () => (await page.locator('#timeline').boundingBox()).height;
  const before = await height();
  const keyed = ['Style/Curvature', 'Opacity', 'Style/Color', 'Trim Paths/Start', 'Dashes/Dash', 'Start'];
  const answer = await s.api(server, '/api/key', { method: 'POST', body: { key: keyed.map((p) => `${p}@10`) } });
  assert.equal(answer.status, 200, JSON.stringify(answer.data));
  await page.waitForFunction(() => document.querySelectorAll('#tracks .track').length === 8);
  assert.equal(await height(), before);
  await s.screenshot(page, 'ruler-marks-and-tracks');
  assert.deepEqual(errors, []);
}));

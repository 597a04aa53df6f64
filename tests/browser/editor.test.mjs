// Editing in the page, in Chromium against the real serve: sliders over the module's slider
// ranges, their drag steps and keys (each drag or held key one undo step), typed values with Enter
// and Escape, an error that goes once a change succeeds, names shown whole, the dark
// checkerboard, and a change made on disk while the page is open.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync } from 'node:fs';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

const valueOf = (state, path) => state.controls.find((c) => c.path === path).value;

// A drag of px pixels across the middle of slider in ten pointer moves, Shift held if shift.
async function dragSlider(page, slider, px, shift) {
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  const x = box.x + box.width / 2;
  await page.mouse.move(x, y);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.down();
  for (let i = 1; i <= 10; ++i) await page.mouse.move(x + (px * i) / 10, y);
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
  await s.waitIdle(page);
}

test('each numeric control is a slider over its slider range; a drag moves 2 % of the value a pixel, at most range/200 (Shift a tenth), Up and Down step, each one undo step', () => s.onPage(context, ['sliders.json', '--size', '320x180'], async ({ page, errors, file, server }) => {
  const state = s.showJson(file);
  // Named as the control, by its path where another control has the name (three are Opacity).
  const { data: { controls: registered } } = await s.api(server, '/api/controls');
  const named = (c) => c.name || c.path;
  for (const c of state.controls.filter((x) => x.type === 'float' && !x.hidden)) {
    const def = registered.find((d) => d.path === c.path);
    const shared = registered.filter((d) => named(d) === named(def)).length > 1;
    const slider = page.locator(`.row[data-path="${c.path}"] [role=slider]`);
    assert.equal(await slider.getAttribute('aria-label'), shared ? c.path : named(def), c.path);
    assert.deepEqual([Number(await slider.getAttribute('aria-valuemin')), Number(await slider.getAttribute('aria-valuemax'))],
      [c.slider_min, c.slider_max], `${c.path}: the slider's range, not ${c.valid_min} to ${c.valid_max}`);
  }

  const curvature = page.getByRole('slider', { name: 'Curvature', exact: true });
  const drags = [
    // [pixels, shift, change]: Curvature's slider range is 100 and 2 % of 75 is more than
    // range/200, so 0.5 a pixel, 0.05 with Shift.
    { px: -40, shift: false, change: -20 },
    { px: 30, shift: true, change: 1.5 },
  ];
  for (const d of drags) {
    const before = s.showJson(file);
    await dragSlider(page, curvature, d.px, d.shift);
    const after = s.showJson(file);
    assert.equal(Number((valueOf(after, 'Style/Curvature') - valueOf(before, 'Style/Curvature')).toFixed(2)), d.change,
      `${d.px} px${d.shift ? ' with Shift' : ''}`);
    assert.equal(after.undo.length, before.undo.length + 1, 'a drag of ten moves is one undo step');
  }

  // Line Width's slider spans 0 to 5000: from 10 a drag of ten pixels moves it a little (2 % a
  // pixel, not range/200 = 25); from 4000 a pixel moves it 25 at most; Shift a tenth of either.
  const width = page.getByRole('slider', { name: 'Line Width', exact: true });
  const widthField = page.getByRole('textbox', { name: 'Line Width', exact: true });
  const widthDrags = [
    { from: 10, px: 10, shift: false, check: (d) => d > 0 && d < 5 },
    { from: 10, px: 10, shift: true, check: (d) => d > 0 && d < 0.5 },
    { from: 10, px: -10, shift: false, check: (d) => d < 0 && d > -5 },
    { from: 4000, px: 10, shift: false, check: (d) => d === 250 },
    { from: 4000, px: -10, shift: true, check: (d) => d === -25 },
    { from: 4990, px: 10, shift: false, check: (d) => d === 10 },  // never past the slider's end
  ];
  for (const d of widthDrags) {
    await widthField.click();
    await widthField.fill(String(d.from));
    await widthField.press('Enter');
    await s.waitIdle(page);
    const undo = s.showJson(file).undo.length;
    await dragSlider(page, width, d.px, d.shift);
    const after = s.showJson(file);
    const moved = Number((valueOf(after, 'Style/Line Width') - d.from).toFixed(2));
    assert.ok(d.check(moved), `from ${d.from}, ${d.px} px${d.shift ? ' with Shift' : ''}: moved ${moved}`);
    assert.equal(after.undo.length, undo + 1, 'a drag is one undo step');
  }

  // Keys on the slider: Up and Down step as a pixel does, Page Up and Down ten steps; a key held
  // down is one undo step. (Left, Right, Home and End move the time: the keys' tests pin that.)
  await curvature.focus();
  const keySteps = [
    { keys: ['ArrowUp'], value: 57 },
    { keys: ['Shift+ArrowDown'], value: 56.95 },
    { keys: ['PageUp'], value: 61.95 },
    { keys: ['PageDown'], value: 56.95 },
  ];
  for (const step of keySteps) {
    for (const k of step.keys) await page.keyboard.press(k);
    await s.waitIdle(page);
    assert.equal(valueOf(s.showJson(file), 'Style/Curvature'), step.value, step.keys.join());
  }
  const undoBefore = s.showJson(file).undo.length;
  for (let i = 0; i < 4; ++i) await page.keyboard.down('ArrowUp');
  await page.keyboard.up('ArrowUp');
  await s.waitIdle(page);
  const held = s.showJson(file);
  assert.equal(valueOf(held, 'Style/Curvature'), 58.95);
  assert.equal(held.undo.length, undoBefore + 1, 'a key held down is one undo step');
  assert.deepEqual(errors, []);
}));

test('a typed value: Enter applies it up to the hard limit past the slider, Escape reverts; an error goes with the next change that works', () => s.onPage(context, ['typed.json', '--size', '320x180'], async ({ page, file }) => {
  const field = page.getByRole('textbox', { name: 'Curvature', exact: true });
  const slider = page.getByRole('slider', { name: 'Curvature', exact: true });
  await field.click();
  await field.fill('500');
  await field.press('Enter');
  await s.waitIdle(page);
  assert.equal(valueOf(s.showJson(file), 'Style/Curvature'), 500, 'past the slider (100), within the valid range (1000)');
  assert.equal(await slider.getAttribute('aria-valuenow'), '100');
  assert.equal(await slider.getAttribute('aria-valuetext'), '500 %');

  const version = await page.evaluate(() => window.spanletPreview.page.version);
  await field.click();
  await field.fill('42');
  await field.press('Escape');
  assert.equal(await field.inputValue(), '500');
  await s.waitIdle(page);
  assert.equal(await page.evaluate(() => window.spanletPreview.page.version), version, 'Escape sends nothing');

  // Past the hard limit: refused with the host's message under the control and in the status.
  await field.click();
  await field.fill('1500');
  await field.press('Enter');
  const message = page.locator('.row[data-path="Style/Curvature"] .message');
  await message.waitFor({ state: 'visible' });
  assert.match(await message.textContent(), /outside the valid range/);
  assert.equal(await page.locator('#status').getAttribute('class'), 'error');
  await s.waitIdle(page);
  // The next change that works, of another control, clears both.
  const width = page.getByRole('textbox', { name: 'Line Width', exact: true });
  await width.click();
  await width.fill('12');
  await width.press('Enter');
  await s.waitIdle(page);
  await message.waitFor({ state: 'hidden' });
  assert.equal(await page.locator('#status').getAttribute('class'), '');
  assert.doesNotMatch(await page.locator('#status').textContent(), /outside/);
  await s.screenshot(page, 'editor-error-cleared');
}));

test('names are shown whole, and transparency is a dark checkerboard', () => s.onPage(context, ['look.json', '--size', '320x180'], async ({ page, file }) => {
  const cut = await page.$$eval('#controls .row > .name', (names) => names
    .filter((n) => n.offsetParent && (n.scrollWidth > n.clientWidth || n.scrollHeight > n.clientHeight + 1))
    .map((n) => n.textContent));
  assert.deepEqual(cut, [], 'names cut off');
  assert.equal(await page.locator('.row[data-path="Composite Over Original"] .name').getAttribute('title'), 'Composite Over Original');
  const colours = await page.$eval('#stage', (stage) => getComputedStyle(stage).backgroundImage.match(/rgb\([^)]*\)/g));
  assert.ok(colours.length >= 2, String(colours));
  for (const c of colours) {
    const channels = c.match(/\d+/g).map(Number);
    assert.ok(Math.max(...channels) < 80, `${c} is dark`);
  }
  await s.screenshot(page, 'editor-dark-checkerboard');
}));

test('a change made on disk reaches the page within 2 s; a file that cannot be read is said so and overwritten only when asked', () => s.onPage(context, ['disk.json', '--size', '320x180'], async ({ page, file }) => {
  const width = page.getByRole('textbox', { name: 'Line Width', exact: true });
  s.host('set', file, 'Style/Line Width=33');
  const theirs = readFileSync(file, 'utf8');
  const started = Date.now();
  await page.waitForFunction(() => document.getElementById('control-6').value === '33', null, { timeout: 2000 });
  assert.ok(Date.now() - started <= 2000);
  assert.match(await page.locator('#status').textContent(), /changed on disk/);
  assert.equal(readFileSync(file, 'utf8'), theirs, 'the page wrote nothing over it');
  // The page goes on from what the file holds.
  await width.click();
  await width.fill('34');
  await width.press('Enter');
  await s.waitIdle(page);
  assert.equal(valueOf(s.showJson(file), 'Style/Line Width'), 34);

  writeFileSync(file, '{"format": 3, "broken');
  const banner = page.getByRole('alert').filter({ hasText: 'The project file on disk cannot be read' });
  await banner.waitFor({ state: 'visible', timeout: 2000 });
  await width.click();
  await width.fill('35');
  await width.press('Enter');
  await s.waitIdle(page);
  assert.equal(readFileSync(file, 'utf8'), '{"format": 3, "broken', 'a change is refused, the file left alone');
  await s.screenshot(page, 'editor-disk-unreadable');
  await banner.getByRole('button', { name: "Write this page's project over it" }).click();
  await banner.waitFor({ state: 'hidden' });
  assert.equal(valueOf(s.showJson(file), 'Style/Line Width'), 34, "the page's project, as it was");
}));

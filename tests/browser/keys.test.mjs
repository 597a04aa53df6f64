// The page's keyboard in Chromium against the real serve: the transport keys (Space, J/K/L, the
// arrows, Home/End, I/O) with the focus anywhere but a text field, the '?' list of them, and undo
// and redo, each change made in the page one step, the state after each as the file holds it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

const time = (page) => page.evaluate(() => window.spanletPreview.page.time);
const playing = (page) => page.evaluate(() => window.spanletPreview.playback());

// Waits for the frame of the current time to be on the canvas.
async function frameShown(page) {
  await s.waitIdle(page);
  const [now, drawn] = await page.evaluate(() => [window.spanletPreview.page.time, window.spanletPreview.trace.frames.at(-1).time]);
  assert.equal(drawn, now, 'the canvas shows the frame of the current time');
}

test('the transport keys move the time, play, shuttle and set the range, wherever the focus is but a text field', () => s.onPage(context, ['keys.json', '--size', '320x180'], async ({ page, errors, file }) => {
  await s.goToFrame(page, 50);
  const steps = [
    { keys: 'ArrowRight', time: 51 },
    { keys: 'Shift+ArrowRight', time: 61 },
    { keys: 'ArrowLeft', time: 60 },
    { keys: 'Shift+ArrowLeft', time: 50 },
    { keys: 'End', time: 149 },
    { keys: 'Home', time: 0 },
    { keys: 'Shift+ArrowLeft', time: 0 },  // never before the first frame
  ];
  for (const step of steps) {
    await page.keyboard.press(step.keys);
    assert.equal(await time(page), step.time, step.keys);
    await frameShown(page);
  }
  const timeSlider = page.getByRole('slider', { name: 'Time', exact: true });
  assert.equal(await timeSlider.getAttribute('aria-valuenow'), '0');
  // Alt+Left and Alt+Right are the browser's Back and Forward: with nothing focused that they
  // move, the page keeps them (prevents their default) and the time stays.
  await page.evaluate(() => {
    window.historyKeysKept = [];
    window.addEventListener('keydown', (e) => { if (e.key.startsWith('Arrow')) window.historyKeysKept.push(e.defaultPrevented); });
  });
  await page.keyboard.press('Alt+ArrowLeft');
  await page.keyboard.press('Alt+ArrowRight');
  assert.deepEqual(await page.evaluate(() => window.historyKeysKept), [true, true]);
  assert.equal(await time(page), 0);

  // The shuttle: L forward, again twice as fast; J backward; K stops. Space plays and pauses.
  const shuttle = [
    { keys: 'l', speed: 1 }, { keys: 'l', speed: 2 }, { keys: 'l', speed: 4 },
    { keys: 'j', speed: -1 }, { keys: 'j', speed: -2 }, { keys: 'k', playing: false },
    { keys: 'Space', speed: 1 }, { keys: 'Space', playing: false },
  ];
  for (const step of shuttle) {
    await page.keyboard.press(step.keys);
    const p = await playing(page);
    assert.equal(p.playing, step.playing ?? true, step.keys);
    if (p.playing) assert.equal(p.speed, step.speed, step.keys);
    assert.equal(await page.getByRole('button', { name: /^(Play|Pause)$/ }).getAttribute('aria-pressed'), String(p.playing));
  }
  // Space on a focused button plays; it does not press the button.
  await page.getByRole('button', { name: 'Create Nulls' }).focus();
  await page.keyboard.press('Space');
  assert.equal((await playing(page)).playing, true);
  await page.keyboard.press('Space');
  await s.waitIdle(page);
  assert.equal(s.showJson(file).layers.length, 1, 'no nulls were made');

  // I and O at the current time; an out before the in moves the in with it.
  await s.goToFrame(page, 20);
  await page.keyboard.press('i');
  await s.goToFrame(page, 40);
  await page.keyboard.press('o');
  assert.equal(await page.locator('#range-text').textContent(), 'In 20 · Out 40');
  await s.goToFrame(page, 10);
  await page.keyboard.press('o');
  assert.equal(await page.locator('#range-text').textContent(), 'In 10 · Out 10');

  // In a text field the keys are the field's.
  const field = page.locator('#control-6');  // Line Width's number
  await field.click();
  await page.keyboard.press('End');
  await page.keyboard.press('l');
  assert.equal(await time(page), 10);
  assert.equal((await playing(page)).playing, false);
  assert.match(await field.inputValue(), /l$/);
  await page.keyboard.press('Escape');
  assert.deepEqual(errors, []);
}));

test('on a control\'s slider, a popup, a key or a handle, Left, Right, Home and End move the time, not what has the focus; Up steps the slider, Alt moves a handle', () => s.onPage(context, { new: ['focus.json', '--size', '320x180'], key: ['Trim Paths/Start@50=5', 'Trim Paths/Start@100=20'] }, async ({ page, errors, file }) => {
  const shown = () => page.getByRole('timer', { name: 'Current time' }).textContent();
  const controls = () => s.showJson(file).controls;
  const focused = [
    { name: 'Line Width', focus: () => page.getByRole('slider', { name: 'Line Width', exact: true }).focus() },
    { name: 'Mode', focus: () => page.getByRole('combobox', { name: 'Mode', exact: true }).focus() },
    // A key jumped to, then the arrows: the time goes on, the key stays where it was.
    { name: 'a key mark on the ruler', focus: () => jumpBy(page.getByRole('button', { name: 'Go to frame 50: keys of Trim Paths/Start' }), 'click') },
    { name: 'a key diamond', focus: () => jumpBy(page.getByRole('button', { name: /^Trim Paths\/Start key at frame 50,/ }), 'dblclick') },
    { name: 'the End handle', focus: () => page.locator('#overlay [data-key="point:End"]').focus() },
  ];
  const jumpBy = async (node, how) => {
    await s.goToFrame(page, 0);
    await node[how]();
    assert.equal(await time(page), 50, `a ${how} goes to the key's frame`);
  };
  for (const f of focused) {
    await s.goToFrame(page, 50);
    const before = controls();
    await f.focus();
    for (const [keys, frame] of [['ArrowRight', 51], ['Shift+ArrowRight', 61], ['End', 149], ['ArrowLeft', 148], ['Home', 0]]) {
      await page.keyboard.press(keys);
      assert.equal(await time(page), frame, `${keys} on ${f.name}`);
      await frameShown(page);
      assert.match(await shown(), new RegExp(`· frame ${frame}$`), `${keys} on ${f.name}: Current time`);
    }
    assert.deepEqual(controls(), before, `${f.name} and every other control unchanged`);
  }

  // Up on Line Width (10, slider 0 to 5000): one step as a pixel of a drag moves it, 2 % of the
  // value but no less than range/20000 = 0.25 (not the range/200 = 25 it was), one undo step.
  const undo = s.showJson(file).undo.length;
  await focused[0].focus();
  await page.keyboard.press('ArrowUp');
  await s.waitIdle(page);
  const after = s.showJson(file);
  assert.equal(after.controls.find((c) => c.path === 'Style/Line Width').value, 10.25);
  assert.deepEqual(after.undo.slice(undo), ['Change Line Width']);
  assert.equal(await time(page), 0, 'Up leaves the time');

  // Alt moves a handle, Shift ten pixels, each press one undo step; the time stays.
  const end = () => s.showJson(file).controls.find((c) => c.path === 'End').value;
  const [x, y] = end();
  await page.locator('#overlay [data-key="point:End"]').focus();
  await page.keyboard.press('Alt+Shift+ArrowLeft');
  await page.keyboard.press('Alt+ArrowUp');
  await s.waitIdle(page);
  assert.deepEqual(end(), [x - 10, y - 1]);
  assert.deepEqual(s.showJson(file).undo.slice(undo), ['Change Line Width', 'Change End', 'Change End']);
  assert.equal(await time(page), 0, 'Alt+arrows leave the time');
  assert.deepEqual(errors, []);
}));

test('? lists every shortcut the keys answer; Escape closes the list', () => s.onPage(context, ['help.json', '--size', '320x180'], async ({ page, file }) => {
  await page.keyboard.press('?');
  const dialog = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
  await dialog.waitFor({ state: 'visible' });
  const keys = await dialog.getByRole('rowheader').allTextContents();
  assert.deepEqual(keys, ['Space', 'L', 'J', 'K', '← / →', 'Shift+← / →', 'Home / End', 'Alt+← / →', 'Alt+arrows', 'I / O', 'Ctrl+Z',
    'Ctrl+Shift+Z, Ctrl+Y', '?']);
  await s.screenshot(page, 'keys-help');
  // Open, the list takes the keys: the time stays.
  await page.keyboard.press('ArrowRight');
  assert.equal(await time(page), 0);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'hidden' });
  await page.getByRole('button', { name: 'Keyboard shortcuts' }).click();
  await dialog.waitFor({ state: 'visible' });
  await dialog.getByRole('button', { name: 'Close' }).click();
  await dialog.waitFor({ state: 'hidden' });
}));

test('every change in the page is one undo step, a drag one for all its steps; undo and redo go through them', () => s.onPage(context, ['undo.json', '--size', '320x180'], async ({ page, errors, file, server }) => {
  // A typed value, a drag of End over twelve pointer moves, a checkbox.
  const width = page.locator('#control-6');
  await width.click();
  await width.fill('20');
  await width.press('Enter');
  await s.waitIdle(page);
  const endBefore = s.showJson(file).controls.find((c) => c.path === 'End').value[0];
  const end = await page.locator('#overlay [data-key="point:End"] circle').first().boundingBox();
  await page.mouse.move(end.x + end.width / 2, end.y + end.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 12; ++i) await page.mouse.move(end.x + end.width / 2 - 5 * i, end.y + end.height / 2 - 3 * i);
  await page.mouse.up();
  await s.waitIdle(page);
  await page.locator('.row[data-path="Style/Symmetrical"] input[type=checkbox]').check();
  await s.waitIdle(page);
  const made = s.showJson(file);
  assert.deepEqual(made.undo, ['Change Line Width', 'Change End', 'Change Symmetrical']);
  const value = (state, path) => state.controls.find((c) => c.path === path).value;
  const movedEnd = value(made, 'End');

  // Each key, then the state the page was answered, the host's and the file's: all one.
  const stepsThrough = [
    { keys: 'Control+z', check: (st) => value(st, 'Style/Symmetrical') === false && st.redo.length === 1 },
    { keys: 'Control+z', check: (st) => value(st, 'End')[0] === endBefore && value(st, 'Style/Line Width') === 20 },
    { keys: 'Control+Shift+z', check: (st) => value(st, 'End')[0] === movedEnd[0] },
    { keys: 'Control+z', check: (st) => value(st, 'End')[0] === endBefore },
    { keys: 'Control+z', check: (st) => value(st, 'Style/Line Width') === 10 && st.undo.length === 0 },
    { keys: 'Control+y', check: (st) => value(st, 'Style/Line Width') === 20 && st.redo.length === 2 },
  ];
  for (const step of stepsThrough) {
    await page.keyboard.press(step.keys);
    await s.waitIdle(page);
    const { data: state } = await s.api(server, '/api/state');
    assert.ok(step.check(state), `${step.keys}: undo ${state.undo}, redo ${state.redo}`);
    assert.deepEqual(s.showJson(file), state, `${step.keys}: show and /api/state agree`);
    assert.deepEqual(await page.evaluate(() => window.spanletPreview.page.state.controls.map((c) => c.value)),
      state.controls.map((c) => c.value), `${step.keys}: the page shows the state`);
  }
  assert.equal(await page.getByRole('button', { name: 'Redo' }).getAttribute('title'),
    'Redo "Change End" (Ctrl+Shift+Z or Ctrl+Y)');
  // A new change ends what could be redone.
  await page.locator('.row[data-path="Style/Symmetrical"] input[type=checkbox]').check();
  await s.waitIdle(page);
  assert.deepEqual(s.showJson(file).redo, []);
  assert.equal(await page.getByRole('button', { name: 'Redo' }).isDisabled(), true);
  assert.deepEqual(errors, []);
}));

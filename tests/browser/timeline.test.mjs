// The timeline in Chromium against the real serve and module: keys made with the stopwatch and
// by editing at a time, the scrubbed frame equal to what render --frames writes, keyframe
// diamonds selected, moved, eased and deleted, and playback at the composition's rate.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

const keysOf = (file, path) => s.showJson(file).controls.find((c) => c.path === path).keys;
const framesOf = (file, path) => keysOf(file, path).map((k) => k.frame);

const scrubTo = s.goToFrame;

// The canvas's pixels: straight alpha survives the canvas exactly where a pixel is opaque or
// empty; a partly covered pixel's colour comes back through the canvas's premultiplied store.
async function canvasPixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('frame');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
}

test('two keys made with the stopwatch and at a later time: the scrubbed frame is render --frames of it', async () => {
  const { file } = s.newProject('keys.json', '--size', '640x360');
  const server = await s.serve(file);
  try {
    const { page, errors } = await s.openPage(context, server);
    const width = page.locator('#control-6');  // Style/Line Width's number
    // Frame 0: the stopwatch keys the value the control has.
    await page.getByRole('button', { name: 'Animate Line Width' }).click();
    await s.waitIdle(page);
    assert.deepEqual(keysOf(file, 'Style/Line Width').map((k) => [k.frame, k.value]), [[0, '10']]);
    // Frame 30: an edit of an animated control is a key there.
    await scrubTo(page, 30);
    await width.click();
    await width.fill('60');
    await width.press('Enter');
    await s.waitIdle(page);
    assert.deepEqual(keysOf(file, 'Style/Line Width').map((k) => [k.frame, k.value]), [[0, '10'], [30, '60']]);
    assert.equal(await page.getByRole('button', { name: 'Animate Line Width' }).getAttribute('aria-pressed'), 'true');

    await scrubTo(page, 15);
    assert.equal(await width.inputValue(), '35', 'the panel shows the value the host interpolates at frame 15');
    const last = await page.evaluate(() => window.spanletPreview.trace.frames.at(-1));
    assert.equal(last.time, 15);
    const shown = await canvasPixels(page);
    const rendered = execFileSync(s.HOST, ['render', file, '--frames', '15', '--out', '-', '--format', 'rgba'],
      { maxBuffer: 64 << 20 });
    assert.equal(shown.length, rendered.length);
    let covered = 0;
    for (let i = 0; i < shown.length; i += 4) {
      const a = rendered[i + 3];
      assert.equal(shown[i + 3], a, `alpha of pixel ${i / 4}`);
      covered += a > 0;
      if (a === 255) {
        for (const k of [0, 1, 2]) assert.equal(shown[i + k], rendered[i + k], `channel ${k} of pixel ${i / 4}`);
      } else if (a > 0) {
        for (const k of [0, 1, 2]) assert.ok(Math.abs(shown[i + k] - rendered[i + k]) <= Math.ceil(255 / a), `channel ${k} of pixel ${i / 4}`);
      }
    }
    const at0 = execFileSync(s.HOST, ['render', file, '--frames', '0', '--out', '-', '--format', 'rgba'], { maxBuffer: 64 << 20 });
    let thin = 0;
    for (let i = 3; i < at0.length; i += 4) thin += at0[i] > 0;
    assert.ok(covered > thin * 2, `Line Width 35 at frame 15 covers more than 10 at frame 0 (${covered}, ${thin})`);
    await s.screenshot(page, 'timeline-stopwatch-scrubbed');

    // The diamond beside the stopwatch: a key at the current time, with the value there.
    await page.getByRole('button', { name: 'Add the key of Line Width at the current time' }).click();
    await s.waitIdle(page);
    assert.deepEqual(keysOf(file, 'Style/Line Width').map((k) => [k.frame, k.value]), [[0, '10'], [15, '35'], [30, '60']]);
    await page.getByRole('button', { name: 'Remove the key of Line Width at the current time' }).click();
    await s.waitIdle(page);
    assert.deepEqual(framesOf(file, 'Style/Line Width'), [0, 30]);
    // The whole page at work, for the README: keys, the current time between them, the nulls.
    await page.getByRole('button', { name: 'Create Nulls' }).click();
    await s.waitIdle(page);
    assert.equal(s.showJson(file).layers.length, 3);
    await s.screenshot(page, 'timeline-keys-and-nulls');
    // A value typed into a point its expression drives: once sent, the field shows what the
    // module is handed (the null's place), not the text typed.
    const startX = page.locator('#control-1');
    await startX.fill('50');
    await startX.press('Enter');
    await page.waitForFunction(() => document.getElementById('control-1').value === '160');
    // Keyed there, the key holds the value before the expression (the one just typed).
    await page.getByRole('button', { name: 'Animate Start', exact: true }).click();
    await s.waitIdle(page);
    assert.deepEqual(keysOf(file, 'Start').map((k) => [k.frame, k.value]), [[15, '50,90']]);

    // A null with Position keys sits where the host puts it at the current time, and dragging it
    // there keys it there.
    const endNull = s.showJson(file).layers.find((l) => l.name.endsWith('_End'));
    for (const [at, x] of [[0, 100], [30, 500]]) {
      const moved = await s.api(server, '/api/move', { method: 'POST', body: { layer: endNull.index, position: [x, 200], at } });
      assert.equal(moved.status, 200, JSON.stringify(moved.data));
    }
    await page.reload();
    await page.waitForSelector('body[data-ready="1"]');
    await scrubTo(page, 15);
    await page.waitForFunction(() => window.spanletPreview.page.positions.size > 0);
    const handle = page.locator(`#overlay [data-key="layer:${endNull.source}:${endNull.name}"]`);
    assert.equal(await handle.getAttribute('transform'), 'translate(300 200)');
    await handle.focus();
    await page.keyboard.press('Alt+ArrowDown');
    await s.waitIdle(page);
    const keys = s.showJson(file).layers.find((l) => l.index === endNull.index).position_keys;
    assert.deepEqual(keys.map((k) => [k.frame, k.value]), [[0, '100,200'], [15, '300,201'], [30, '500,200']]);
    assert.deepEqual(errors, []);
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

test('keyframe diamonds are selected, moved, eased and deleted; the host refuses what it cannot take', async () => {
  const { file } = s.newProject();
  s.host('key', file, 'Style/Line Width@0=2', 'Style/Line Width@30=60', 'Style/Mode@20=2', 'Trim Paths/Start@10=5', 'Start@10=9,9');
  const server = await s.serve(file);
  try {
    const { page, errors } = await s.openPage(context, server);
    const key = (frame, name = 'Line Width') => page.getByRole('button', { name: new RegExp(`^Style/${name} key at frame ${frame},`) });
    // A track per animated control, named so that Start and Trim Paths/Start are told apart.
    assert.deepEqual(await page.locator('#tracks .track-name').allTextContents(), ['Start', 'Mode', 'Line Width', 'Trim Paths/Start']);

    await key(30).click();
    assert.equal(await key(30).getAttribute('aria-pressed'), 'true');
    await key(30).press('Alt+ArrowRight');
    await s.waitIdle(page);
    assert.deepEqual(framesOf(file, 'Style/Line Width'), [0, 31]);
    assert.equal(await key(31).getAttribute('aria-pressed'), 'true', 'the selection follows the moved key');

    // Dragged along its track to the frame under the pointer.
    const track = await page.locator('#tracks .track[data-path="Style/Line Width"]').boundingBox();
    const from = await key(31).boundingBox();
    const c = s.showJson(file).composition;
    const toX = track.x + (track.width * (90.5 - c.start_frame)) / (c.end_frame + 1 - c.start_frame);
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move((from.x + toX) / 2, from.y, { steps: 3 });
    await page.mouse.move(toX, from.y, { steps: 3 });
    await page.mouse.up();
    await s.waitIdle(page);
    assert.deepEqual(framesOf(file, 'Style/Line Width'), [0, 90]);

    await page.selectOption('#key-easing', 'ease');
    await s.waitIdle(page);
    const eased = keysOf(file, 'Style/Line Width')[1];
    assert.deepEqual([eased.in, eased.out, eased.ease_in[0], Math.round(eased.ease_in[1] * 1000)], ['bezier', 'bezier', 0, 33333]);
    await page.selectOption('#key-easing', 'ease-out');
    await s.waitIdle(page);
    assert.deepEqual([keysOf(file, 'Style/Line Width')[1].in, keysOf(file, 'Style/Line Width')[1].out], ['linear', 'bezier']);
    assert.equal(await key(90).getAttribute('class'), 'key ease-out');
    await s.screenshot(page, 'timeline-keys-eased');

    // A popup holds: only Hold is offered for its key.
    await key(20, 'Mode').click();
    assert.deepEqual(await page.locator('#key-easing option:not([disabled])').evaluateAll((o) => o.map((x) => x.value)), ['hold']);

    // Moving onto another key is refused with the host's message, and nothing changes.
    await key(0).click();
    for (let i = 0; i < 80; i += 10) await key(i).press('Alt+Shift+ArrowRight');
    // Held down: presses come faster than answers, and each lands (merged into fewer moves).
    await key(80).focus();
    for (let i = 80; i < 89; ++i) await page.keyboard.press('Alt+ArrowRight');
    await s.waitIdle(page);
    assert.deepEqual(framesOf(file, 'Style/Line Width'), [89, 90]);
    const before = s.readFile(file);
    await key(89).press('Alt+ArrowRight');
    await s.waitIdle(page);
    assert.match(await page.locator('#status').textContent(), /already has a key at frame 90/);
    assert.equal(s.readFile(file), before);
    assert.equal(await key(89).getAttribute('aria-pressed'), 'true', 'the refused key stays selected where it was');

    await key(89).press('Delete');
    await s.waitIdle(page);
    assert.deepEqual(framesOf(file, 'Style/Line Width'), [90]);
    assert.equal(await key(90).evaluate((n) => n === document.activeElement), true, 'the keyboard goes to the next key');
    // and keeps it when the tracks are drawn again (here: the wheel zooms the ruler around it).
    const at = await key(90).boundingBox();
    const ruler = await page.getByRole('slider', { name: 'Time', exact: true }).boundingBox();
    const left = await key(90).evaluate((n) => n.style.left);
    await page.mouse.move(at.x + at.width / 3, ruler.y + ruler.height / 2);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction((was) => document.querySelector('#tracks .key[data-frame="90"]').style.left !== was, left);
    assert.equal(await key(90).evaluate((n) => n === document.activeElement), true, 'the keyboard stays on that key');

    // The stopwatch of an animated control removes every key: one undo step, so it asks nothing.
    await page.getByRole('button', { name: 'Animate Mode' }).click();
    await s.waitIdle(page);
    assert.deepEqual(framesOf(file, 'Style/Mode'), []);
    assert.equal(await page.locator('#tracks .track').count(), 3);
    await page.keyboard.press('Control+z');
    await s.waitIdle(page);
    assert.deepEqual(framesOf(file, 'Style/Mode'), [20], 'undo brings every key back');
    assert.deepEqual(errors.filter((e) => !e.includes('400')), []);
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

test('the key API refuses what it cannot do with the command line\'s message and changes nothing', async () => {
  const { file } = s.newProject();
  s.host('key', file, 'Style/Line Width@0=2', 'Style/Line Width@30=60');
  const server = await s.serve(file);
  try {
    const cases = [
      { path: '/api/keyframe', body: { name: 'Style/Line Width', to: 3 }, error: /"frame" must name the key/ },
      { path: '/api/keyframe', body: { name: 'Style/Line Width', frame: 0 }, error: /nothing to change/ },
      { path: '/api/keyframe', body: { name: 'Style/Line Width', frame: 0, to: 0 }, error: /nothing to change/ },
      { path: '/api/keyframe', body: { name: 'Style/Line Width', frame: 0, to: 30 }, error: /already has a key at frame 30/ },
      { path: '/api/keyframe', body: { name: 'Style/Line Width', frame: 5, to: 6 }, error: /no key at frame 5; its keys are at frames 0, 30/ },
      { path: '/api/keyframe', body: { name: 'Style/Line Width', frame: 0, to: 100000 }, error: /after the composition's frames/ },
      { path: '/api/keyframe', body: { name: 'Style/Line Width', frame: 0, interpolation: 'bouncy' }, error: /"bouncy" is not linear, hold or ease/ },
      { path: '/api/keyframe', body: { name: 'Style/Mode', frame: 0, to: 1 }, error: /Style\/Mode has no keys/ },
      { path: '/api/key', body: { key: ['Style/Mode@3=2'], interpolation: 'linear' }, error: /can only hold its value/ },
      { path: '/api/key', body: { key: ['Style/Line Width@3=5'], ease_in: [1] }, error: /"ease_in" must be/ },
      { path: '/api/set', body: { set: ['Style/Line Width=5'] }, error: /animated/ },
      { path: '/api/set', body: { set: ['Style/Line Width=5'], at: true }, error: /"at" must be a frame number/ },
      { path: '/api/set', body: { set: ['Style/Line Width=5'], at: -1 }, error: /^time "-1" is a negative frame; use a frame number/ },
      // A NUL from the body is shown, and the message goes on past it.
      { path: '/api/set', body: { set: ['Opacity=20\u0000junk'] }, error: /^Opacity: "20\\0junk" is not a number \(expected a percentage/ },
    ];
    const before = s.readFile(file);
    for (const c of cases) {
      const answer = await s.api(server, c.path, { method: 'POST', body: c.body });
      assert.equal(answer.status, 400, `${c.path} ${JSON.stringify(c.body)}: ${JSON.stringify(answer.data)}`);
      assert.match(answer.data.error, c.error, `${c.path} ${JSON.stringify(c.body)}`);
      assert.equal(s.readFile(file), before, `${c.path} ${JSON.stringify(c.body)} changed nothing`);
    }
    // The same calls well formed: a key in a style, a value set at a time, a key moved and remade.
    const made = await s.api(server, '/api/key', { method: 'POST', body: { key: ['Style/Line Width@10=20'], ease_out: '0,50' } });
    assert.equal(made.status, 200, JSON.stringify(made.data));
    // NAME@TIME alone: the value the control's keys give there (2 + (20 - 2) / 2 at frame 5).
    const there = await s.api(server, '/api/key', { method: 'POST', body: { key: ['Style/Line Width@5'] } });
    assert.equal(there.status, 200, JSON.stringify(there.data));
    const set = await s.api(server, '/api/set', { method: 'POST', body: { set: ['Style/Line Width=8'], at: '1s' } });
    assert.equal(set.status, 200, JSON.stringify(set.data));
    const moved = await s.api(server, '/api/keyframe', { method: 'POST', body: { name: 'Style/Line Width', frame: 30, to: '2s', interpolation: 'hold' } });
    assert.equal(moved.status, 200, JSON.stringify(moved.data));
    assert.deepEqual(keysOf(file, 'Style/Line Width').map((k) => [k.frame, k.value, k.in, k.out]),
      [[0, '2', 'linear', 'linear'], [5, '11', 'linear', 'linear'], [10, '20', 'linear', 'bezier'], [60, '8', 'hold', 'hold']]);
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

test('play draws the frames at the composition\'s rate from the frames fetched ahead, counting those it dropped', async () => {
  const { file } = s.newProject('play.json', '--size', '640x360');
  s.host('key', file, 'End@0=100,100', 'End@149=600,300');
  const server = await s.serve(file);
  try {
    const { page, errors } = await s.openPage(context, server);
    await page.getByRole('button', { name: 'Play' }).click();
    const startedAt = Date.now();
    await page.waitForFunction(() => window.spanletPreview.playback().drawn >= 10);
    // The panel follows: End's x moves on from its value at frame 0 while playing.
    await page.waitForFunction(() => Number(document.getElementById('control-2').value) > 110);
    // Another resolution while playing: no frame of the one before is drawn after it.
    await page.selectOption('#resolution', 'quarter');
    const switchedAt = await page.evaluate(() => performance.now());
    await page.waitForFunction(() => window.spanletPreview.playback().drawn >= 20);
    await page.getByRole('button', { name: 'Pause' }).click();
    const widths = await page.evaluate((t) => window.spanletPreview.trace.frames.filter((f) => f.playback && f.drawnAt > t)
      .map((f) => f.width), switchedAt);
    assert.deepEqual([...new Set(widths)], [160], 'frames drawn after Quarter was chosen');
    const seconds = (Date.now() - startedAt) / 1000;
    const counts = await page.evaluate(() => window.spanletPreview.playback());
    const times = await page.evaluate(() => window.spanletPreview.trace.frames.filter((f) => f.playback).map((f) => f.time));
    // Frames go forward only, one each time the clock moves on; the ones it skipped are counted.
    for (let i = 1; i < times.length; ++i) assert.ok(times[i] > times[i - 1], `frame ${times[i]} after ${times[i - 1]}`);
    const due = times.at(-1) - times[0] + 1;
    assert.ok(counts.drawn + counts.dropped >= due - 1, `${counts.drawn} drawn + ${counts.dropped} dropped of ${due} due`);
    assert.ok(due <= Math.ceil(seconds * 30) + 2, `${due} frames in ${seconds} s at 30 fps`);
    assert.match(await page.locator('#dropped').textContent(), /^dropped \d+ of \d+$/);
    // Paused: the page shows the frame of the time it stopped at, and the panel its values.
    await s.waitIdle(page);
    const time = await page.evaluate(() => window.spanletPreview.page.time);
    assert.equal(await page.getByRole('slider', { name: 'Time', exact: true }).getAttribute('aria-valuenow'), String(time));
    const handed = (await s.api(server, `/api/values?time=${time}`)).data.values.find((v) => v.path === 'End').value;
    assert.equal(await page.locator('#control-2').inputValue(), String(Number(handed[0].toFixed(3))));
    assert.deepEqual(errors, []);
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

test('a composition that starts at frame 100: the time shown from its start, and edits made at the time shown', async () => {
  const { dir, file } = s.newProject('late.json', '--size', '320x180', '--start-frame', '100', '--duration', '60');
  s.host('key', file, 'Style/Mode@100=Line', 'Style/Mode@140=Arc');
  const server = await s.serve(file);
  try {
    const { page, errors } = await s.openPage(context, server);
    const time = page.getByRole('slider', { name: 'Time', exact: true });
    assert.deepEqual(await time.evaluate((e) => ['aria-valuemin', 'aria-valuemax', 'aria-valuenow'].map((a) => e.getAttribute(a))),
      ['100', '159', '100']);
    // The timecode counts from the composition's start, as the host reads HH:MM:SS:FF.
    for (const [frame, text] of [[100, '00:00:00:00 · frame 100'], [145, '00:00:01:15 · frame 145']]) {
      await scrubTo(page, frame);
      assert.equal(await page.getByRole('timer', { name: 'Current time' }).textContent(), text);
    }
    // The host's own reading of the time shown: 1.5s is the frame on screen.
    const keyed = await s.api(server, '/api/key', { method: 'POST', body: { key: ['Style/Line Width@1.5s=20'] } });
    assert.equal(keyed.status, 200, JSON.stringify(keyed.data));
    assert.deepEqual(framesOf(file, 'Style/Line Width'), [145]);

    // A control that is not animated, edited at frame 145, where Mode is Arc: the module's
    // interface update sees Arc, and hides what Arc hides, as set --at 145 does.
    const cli = join(dir, 'cli.json');
    copyFileSync(file, cli);
    await page.locator('#control-13').click();  // Style/Additional Lines
    await page.locator('#control-13').fill('2');
    await page.locator('#control-13').press('Enter');
    await s.waitIdle(page);
    s.host('set', cli, 'Style/Additional Lines=2', '--at', '145');
    assert.deepEqual(s.showJson(file).controls, s.showJson(cli).controls);
    assert.equal(await page.locator('.row[data-path="Style/Uniform Curvature"]').isVisible(), false, 'hidden in Arc');
    assert.deepEqual(errors, []);
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

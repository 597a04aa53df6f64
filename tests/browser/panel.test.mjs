// The Effect Controls panel in Chromium against the real serve and module: the controls it lists
// are those the host shows, Mode switches hide and show what the command line reports, and every
// kind of control edits the project as set would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import * as s from './support.mjs';

let context;
before(async () => { context = await s.launch(); });
after(async () => { await context.close(); });

// What a user sees in show --json: controls not hidden and inside no hidden group, with the group
// each sits in, in order.
function visibleFromShow(state) {
  const out = [];
  const groups = [];
  for (const c of state.controls) {
    if (c.type === 'group_end') { groups.pop(); continue; }
    const hiddenAbove = groups.some((g) => g.hidden);
    if (!c.hidden && !hiddenAbove) out.push({ path: c.path, group: groups.length ? groups[groups.length - 1].path : null });
    if (c.type === 'group_start') groups.push(c);
  }
  return out;
}

function visibleOnPage(page) {
  return page.$$eval('#controls [data-path]', (nodes) => nodes
    // What is laid out, not the attribute (a style rule can show what hidden should hide); a
    // collapsed group's rows are there, only folded away.
    .filter((n) => { for (let e = n; e && e.id !== 'controls'; e = e.parentElement) if (getComputedStyle(e).display === 'none') return false; return true; })
    .map((n) => ({ path: n.dataset.path, group: n.parentElement.closest('details') ? n.parentElement.closest('details').dataset.path : null })));
}

async function floatRangeOnPage(page, path) {
  return page.$eval(`.row[data-path="${path}"] [role=slider]`,
    (r) => ({ min: Number(r.getAttribute('aria-valuemin')), max: Number(r.getAttribute('aria-valuemax')) }));
}

test('the panel lists what show --json shows, and Mode changes it as set does', async () => {
  const { dir, file } = s.newProject();
  const server = await s.serve(file);
  try {
    const { page, errors } = await s.openPage(context, server);
    assert.deepEqual(await visibleOnPage(page), visibleFromShow(s.showJson(file)));
    await s.screenshot(page, 'panel-line');

    // Each mode through the page's popup, against the command line's set on a copy of the project.
    const cli = join(dir, 'cli.json');
    copyFileSync(file, cli);
    for (const [mode, value] of [['Arc', '2'], ['Pipe', '3'], ['Line', '1']]) {
      await page.selectOption('.row[data-path="Style/Mode"] select', value);
      await s.waitIdle(page);
      s.host('set', cli, `Style/Mode=${mode}`);
      const expected = s.showJson(cli);
      assert.deepEqual(await visibleOnPage(page), visibleFromShow(expected), `visible controls in ${mode}`);
      const curvature = expected.controls.find((c) => c.path === 'Style/Curvature');
      assert.deepEqual(await floatRangeOnPage(page, 'Style/Curvature'),
        { min: curvature.slider_min, max: curvature.slider_max }, `Curvature's slider in ${mode}`);
      assert.deepEqual(s.showJson(file).controls, expected.controls, `the served project in ${mode}`);
      await s.screenshot(page, `panel-${mode.toLowerCase()}`);
    }
    assert.deepEqual(errors, []);
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

test('an out-of-range value shows the command line\'s message and changes nothing', async () => {
  const { dir, file } = s.newProject();
  const server = await s.serve(file);
  try {
    const { page } = await s.openPage(context, server);
    const saved = readFileSync(file);
    const field = page.locator('.row[data-path="Style/Curvature"] input.number');
    await field.click();
    await field.fill('1500');
    await field.press('Enter');
    const message = page.locator('.row[data-path="Style/Curvature"] .message');
    await message.waitFor({ state: 'visible' });

    const cli = join(dir, 'cli.json');
    copyFileSync(file, cli);
    let said = '';
    try {
      execFileSync(s.HOST, ['set', cli, 'Style/Curvature=1500'], { stdio: 'pipe' });
    } catch (e) {
      said = e.stderr.toString().trim().replace(/^spanlet-host: error: /, '');
    }
    assert.ok(said.includes('outside the valid range'), said);
    assert.equal(await message.textContent(), said);
    await s.waitIdle(page);
    assert.equal(await field.inputValue(), '75');
    assert.ok(readFileSync(file).equals(saved), 'the project file is unchanged');
    const { data } = await s.api(server, '/api/state');
    assert.equal(data.controls.find((c) => c.path === 'Style/Curvature').value, 75);
    await s.screenshot(page, 'panel-out-of-range');
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

test('each kind of control edits the project as set takes it', async () => {
  const { file } = s.newProject();
  const server = await s.serve(file);
  try {
    const { page } = await s.openPage(context, server);
    const row = (path) => page.locator(`.row[data-path="${path}"]`);
    const cases = [
      { path: 'Style/Line Width', expected: 24, edit: async () => {
        const f = row('Style/Line Width').locator('input.number');
        await f.click(); await f.fill('24'); await f.press('Enter');
      } },
      { path: 'Style/Symmetrical', expected: true, edit: () => row('Style/Symmetrical').locator('input[type=checkbox]').check() },
      { path: 'Style/Color', expected: '#FF8000', edit: () => row('Style/Color').locator('input[type=color]').fill('#ff8000') },
      { path: 'Cap Style', expected: 1, edit: () => row('Cap Style').locator('select').selectOption('1') },
      { path: 'Start', expected: [100, 200.5], edit: async () => {
        await row('Start').locator('input.coord').first().fill('100');
        const y = row('Start').locator('input.coord').nth(1);
        await y.fill('200.5'); await y.press('Enter');
      } },
      { path: 'Style/Curvature', expected: 40, edit: async () => {
        // Scrubbing the number: a drag to the left from 75 by a known distance.
        const f = row('Style/Curvature').locator('input.number');
        const box = await f.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        // A slider range of 100 over 200 px: 70 px left is 35 less.
        for (let i = 1; i <= 7; ++i) await page.mouse.move(box.x + box.width / 2 - 10 * i, box.y + box.height / 2);
        await page.mouse.up();
      } },
    ];
    for (const c of cases) {
      await c.edit();
      await s.waitIdle(page);
      const value = s.showJson(file).controls.find((x) => x.path === c.path).value;
      assert.deepEqual(value, c.expected, c.path);
    }
    // Every input the page offers has a name the browser exposes.
    const unlabelled = await page.$$eval('#controls input, #controls select, #controls button, header select, header button',
      (nodes) => nodes.filter((n) => !n.labels?.length && !n.getAttribute('aria-label') && !n.textContent.trim())
        .map((n) => n.outerHTML));
    assert.deepEqual(unlabelled, []);
    // ...and a button's says which control it acts on: four controls are called Enable.
    const labels = await page.$$eval('#controls button[aria-label]', (nodes) => nodes.map((n) => n.getAttribute('aria-label')));
    assert.deepEqual(labels.filter((l, i) => labels.indexOf(l) !== i), [], 'button labels given twice');
    for (const label of ['Animate Style/Stroke/Enable', 'Animate Line Width']) assert.ok(labels.includes(label), label);
  } finally {
    assert.equal((await server.stop()).code, 0);
  }
});

import * as s from './support.mjs';
const { file } = s.newProject();
const server = await s.serve(file);
const ctx = await s.launch();
try {
  const page = await ctx.newPage();
  page.on('response', (r) => { if (r.status() >= 400) console.log('HTTP', r.status(), r.url()); });
  page.on('console', (m) => console.log('console', m.text()));
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="1"]');
  await s.waitIdle(page);
  const field = page.locator('.row[data-path="Style/Curvature"] input.number');
  await field.click();
  await field.fill('1000');
  await field.press('Enter');
  await page.waitForTimeout(1000);
  console.log(await page.evaluate(() => JSON.stringify(window.spanletPreview.trace.errors)), await page.locator('#status').textContent());
} finally {
  await ctx.close();
  await server.stop();
}

// The page's Execute… of the counting loop (bench/CountingLoop.h) at 5 ns
// per cycle, timed from the click on OK to the status line's "Executed N
// cycles.", in headless Chromium at 1366x768: the worker's whole path (its
// pieces, the views' state after the run), best of a few runs; with
// "datapath", the Datapath view is shown during the runs.
//   node bench/long-run.mjs URL [cycles] [runs] [datapath]
import { chromium } from '@playwright/test';

const url = process.argv[2];
const cycles = Number(process.argv[3] ?? 1000000);
const runs = Number(process.argv[4] ?? 3);
const datapath = process.argv[5] === 'datapath';
if (!url || !(cycles >= 1 && cycles <= 10000000) || !(runs >= 1 && runs <= 20)) {
  console.error('long-run: usage: node bench/long-run.mjs URL [cycles 1..10000000] [runs 1..20]');
  process.exit(2);
}
const loop = [
  '.org',
  '        sethi 1000, %r1',
  '        add %r0, 3, %r2',
  'loop:   add %r2, %r1, %r3',
  '        st %r0, 16, %r3',
  '        ld %r0, 16, %r4',
  '        subcc %r1, 1, %r1',
  '        bne loop',
  '        add %r4, %r2, %r5',
  '',
].join('\n');
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
const button = (page, name) => page.getByRole('button', { name, exact: true });
const status = (page) => page.locator('#status');
const settled = (page) => page.waitForFunction(() => !document.getElementById('assemble').disabled, null, { timeout: 600000 });
const times = [];
try {
  const page = await (await browser.newContext({ viewport: { width: 1366, height: 768 } })).newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+a');
  await page.keyboard.insertText(loop);
  await button(page, 'Assemble').click();
  await settled(page);
  if (datapath) await page.getByRole('tab', { name: 'Datapath' }).click();
  for (let i = 0; i < runs; i += 1) {
    await button(page, 'Load program').click();
    await settled(page);
    await button(page, 'Execute…').click();
    const dialog = page.getByRole('dialog', { name: 'Execute' });
    await dialog.getByLabel('Enter cycles to execute :').fill(String(cycles));
    const started = Date.now();
    await dialog.getByRole('button', { name: 'OK' }).click();
    await page.waitForFunction((n) => document.getElementById('status').textContent === `Executed ${n} cycles.`, cycles,
      { timeout: 600000, polling: 5 });
    times.push((Date.now() - started) / 1000);
    await settled(page);
  }
  const said = await status(page).textContent();
  if (said !== `Executed ${cycles} cycles.`) throw new Error(`the page says "${said}"`);
} finally {
  await browser.close();
}
times.sort((a, b) => a - b);
console.log(`page Execute… of ${cycles} cycles${datapath ? ' (Datapath shown)' : ''}: best ${times[0].toFixed(2)} s (worst ${times.at(-1).toFixed(2)} s) over ${runs} runs`);

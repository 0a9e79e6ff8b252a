// Time to first interaction of the page on localhost: from the start of the
// navigation to the moment the page has its core running and answers its
// commands (the "velatrix-ready" mark), in headless Chromium, each load in a
// fresh profile, so nothing comes from a cache.
//   node bench/first-interaction.mjs URL [loads]
import { chromium } from '@playwright/test';

const url = process.argv[2];
const loads = Number(process.argv[3] ?? 5);
if (!url || !(loads >= 1 && loads <= 50)) {
  console.error('first-interaction: usage: node bench/first-interaction.mjs URL [loads 1..50]');
  process.exit(2);
}
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const times = [];
try {
  for (let i = 0; i < loads; i += 1) {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
    times.push(await page.evaluate(() => performance.getEntriesByName('velatrix-ready')[0].startTime));
    await context.close();
  }
} finally {
  await browser.close();
}
times.sort((a, b) => a - b);
console.log(`first interaction: median ${times[Math.floor(times.length / 2)].toFixed(0)} ms ` +
  `(best ${times[0].toFixed(0)}, worst ${times.at(-1).toFixed(0)}) over ${loads} loads`);

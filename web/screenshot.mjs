// docs/web.png: the page at 1366x768 after examples/forwarding.s has run 12
// cycles, one cycle more marking what changed, in headless Chromium. Another
// size (844x390: a phone held sideways) and the dark theme to look at them too.
//   node screenshot.mjs URL OUT.png [WIDTHxHEIGHT] [light|dark]
import { chromium } from '@playwright/test';

const [url, out, size = '1366x768', theme = 'light'] = process.argv.slice(2);
const [width, height] = (/^(\d+)x(\d+)$/.exec(size) ?? []).slice(1).map(Number);
if (!url || !out || !width || !height || !['light', 'dark'].includes(theme)) {
  console.error('screenshot: usage: node screenshot.mjs URL OUT.png [WIDTHxHEIGHT] [light|dark]');
  process.exit(2);
}
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width, height }, colorScheme: theme });
  await page.goto(url);
  await page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
  const button = (name) => page.getByRole('button', { name, exact: true });
  if ((await page.locator('html').getAttribute('data-theme')) !== theme) await button('Dark theme').click();
  const settled = () => page.waitForSelector('#assemble:not([disabled])');
  await page.getByLabel('Open an example').selectOption('forwarding.s');
  await button('Assemble').click();
  await settled();
  await button('Load program').click();
  await settled();
  for (let i = 0; i < 11; i += 1) {
    await button('Execute a cycle').click();
    await settled();
  }
  await page.getByLabel('Numbers').selectOption({ label: 'Signed decimal' });
  await settled();
  await button('Execute a cycle').click();
  await settled();
  await page.evaluate(() => {
    // The source with its stage badges in view, not the listing at the end.
    const line = [...document.querySelectorAll('.cm-line')].find((l) => l.textContent.includes('.org'));
    const scroller = document.querySelector('.cm-scroller');
    if (line && scroller) scroller.scrollTop = line.offsetTop - 4;
    if (scroller) scroller.scrollLeft = 0;
  });
  await page.waitForTimeout(300);
  await page.screenshot({ path: out });
} finally {
  await browser.close();
}

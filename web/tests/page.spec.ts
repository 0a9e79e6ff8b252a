// The page against velatrix-cli: the same core gives the same texts.
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { inflateRawSync } from 'node:zlib';
import { expect, test } from '@playwright/test';
import {
  blocks,
  button,
  cli,
  click,
  cliWindows,
  example,
  exampleText,
  openExample,
  openPage,
  region,
  setParameters,
  settled,
  siteDir,
  textOf,
  windowTexts,
} from './support';

test('the page loads, starts its core and logs no console error', async ({ page }) => {
  const errors: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  const requests: string[] = [];
  page.on('request', (request) => requests.push(request.url()));
  await openPage(page);
  for (const name of ['Assemble', 'Load program', 'Execute a cycle', 'Execute M cycles', 'Execute a nanosecond of clock']) {
    await expect(button(page, name)).toBeEnabled();
  }
  for (const name of ['Registers', 'Pipeline Registers', 'Data Memory', 'Instruction Memory', 'Event Manager', 'Cycles Executed']) {
    await expect(region(page, name)).toBeVisible();
  }
  await expect(region(page, 'Cycles Executed')).toHaveText('0');
  expect(errors).toEqual([]);
  // Nothing but the page's own files.
  expect(requests.filter((url) => !url.startsWith('http://127.0.0.1:'))).toEqual([]);
});

test('Assemble appends exactly the listing of velatrix-cli assemble, and marks a failing line', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  const saved = page.waitForEvent('download');
  await button(page, 'Save').click();
  const text = await textOf(await saved);
  // The editor keeps its lines with LF; the CLI writes the listing's CR LF.
  expect(text.split('\n')).toEqual(cli('assemble', example('forwarding.s')).split(/\r?\n/));

  // An unknown mnemonic on line 3: the line is marked and the message logged.
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('.org\n        add %r0, 5, %r1\n        frobnicate %r1\n');
  await click(page, 'Assemble');
  await expect(page.locator('.cm-error-line')).toHaveCount(1);
  await expect(page.locator('.cm-error-line')).toContainText('frobnicate');
  await expect(page.getByRole('status')).toContainText('Line 3 could not be assembled');
});

test('Load and Execute M cycles give the window texts of velatrix-cli run, with the changed values marked', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  // Right after the load: the windows of a run of 0 cycles.
  expect(await windowTexts(page)).toEqual(cliWindows(example('forwarding.s'), '--cycles', '0'));

  await setParameters(page, { m: '12' });
  await click(page, 'Execute M cycles');
  expect(await windowTexts(page)).toEqual(cliWindows(example('forwarding.s'), '--cycles', '12'));
  // The Data Memory region reads as its two parts, one after the other.
  const data = await region(page, 'Data Memory').textContent();
  const expected = cliWindows(example('forwarding.s'), '--cycles', '12');
  expect(data).toBe(
    [...expected.get('Data Memory: Word List')!, ...expected.get('Data Memory: Char Format')!].join('\n'),
  );
  // One more cycle: the values it changed are marked, the rest not.
  await click(page, 'Execute a cycle');
  await expect(region(page, 'Cycles Executed')).toHaveText('13');
  const marked = region(page, 'Pipeline Registers').locator('mark.changed');
  expect(await marked.count()).toBeGreaterThan(0);
  expect(await marked.count()).toBeLessThan(40);

  // Another number format comes from the core's formatting too.
  await page.getByLabel('Numbers').selectOption({ label: 'Signed decimal' });
  await expect(region(page, 'Registers')).toContainText('%r5  13');
});

test('Execute a nanosecond of clock logs the notices and Event Manager lists of --nanoseconds', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await click(page, 'Execute a nanosecond of clock');

  // velatrix-cli: each notice, then the Event Manager list at that moment.
  const output = cli('run', example('forwarding.s'), '--cycles', '1', '--nanoseconds');
  const expected: { text: string; events: string[] }[] = [];
  for (const line of output.split('\n')) {
    if (line === '=== Registers ===') break;
    if (line === '=== Event Manager ===') continue;
    if (line.startsWith('Time starting')) expected.push({ text: line, events: [] });
    else expected.at(-1)!.events.push(line);
  }
  expect(expected.length).toBe(5);

  await page.getByRole('tab', { name: 'Log' }).click();
  const items = page.getByRole('log').locator('li');
  await expect(items).toHaveCount(expected.length);
  const shown = await items.evaluateAll((nodes) =>
    nodes.map((node) => ({
      text: node.querySelector('.log-text')?.textContent ?? '',
      events: (node.querySelector('.log-events')?.textContent ?? '').split('\n').filter((l) => l !== ''),
    })),
  );
  expect(shown).toEqual(expected);
  expect(await windowTexts(page)).toEqual(cliWindows(example('forwarding.s'), '--cycles', '1', '--nanoseconds'));
});

test('the notices become dialogs when the setting says so', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await page.getByLabel('Notices as dialogs').check();
  await button(page, 'Execute a nanosecond of clock').click();
  const dialog = page.getByRole('dialog', { name: 'Velatrix' });
  for (let t = 1; t <= 5; t += 1) {
    await expect(dialog).toContainText(`Time starting ( in nanoseconds ) :${t}`);
    await dialog.getByRole('button', { name: 'OK' }).press('Enter');
  }
  await expect(dialog).toBeHidden();
  await settled(page);
});

test('the pipeline chart equals the JSON chart of velatrix-cli', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { m: '12' });
  await click(page, 'Execute M cycles');
  const exported = page.waitForEvent('download');
  await button(page, 'Export chart as JSON').click();
  const chart = JSON.parse(await textOf(await exported));
  const document = JSON.parse(cli('run', example('forwarding.s'), '--cycles', '12', '--json', '--pipeline'));
  expect(chart).toEqual(document.pipelineChart);
  // The chart view has a row per instruction and a column per cycle.
  const table = page.getByRole('table', { name: 'Pipeline chart' });
  await expect(table.locator('thead th')).toHaveCount(13);
  await expect(table.getByRole('rowheader', { name: 'bubble' })).toHaveCount(1);
});

test('a share link carries the program, and opening it loads the program', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await button(page, 'Copy link').click();
  await expect(page).toHaveURL(/#code=[A-Za-z0-9_-]+$/);
  const link = page.url();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(link);
  // The fragment is raw deflate of the UTF-8 source, in base64url without padding.
  const packed = Buffer.from(link.split('#code=')[1], 'base64url');
  expect(inflateRawSync(packed).toString('utf8')).toBe(exampleText('strcopy.s'));

  const other = await context.newPage();
  await openPage(other, link);
  const saved = other.waitForEvent('download');
  await button(other, 'Save').click();
  expect(await textOf(await saved)).toBe(exampleText('strcopy.s'));

  // A damaged link says so and leaves the editor usable.
  const damaged = await context.newPage();
  await openPage(damaged, '/#code=%%%');
  await expect(damaged.getByRole('status')).toContainText("The link's program could not be read");
});

test('the last program and the settings stay in local storage', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'countdown.s');
  await page.getByRole('button', { name: 'Dark theme' }).click();
  await page.getByRole('tab', { name: 'Timeline' }).click();
  await page.waitForTimeout(400); // the editor saves 300 ms after the last change
  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await expect(page.getByRole('tab', { name: 'Timeline' })).toHaveAttribute('aria-selected', 'true');
  const saved = page.waitForEvent('download');
  await button(page, 'Save').click();
  expect(await textOf(await saved)).toBe(exampleText('countdown.s'));
});

test('Set parameters refuses what the desktop dialog refuses, with its messages', async ({ page }) => {
  await openPage(page);
  await button(page, 'Set parameters').click();
  const dialog = page.getByRole('dialog', { name: 'Processor Info' });
  const cases: [string, string, string][] = [
    ['Cycles/FF', 'abc', 'Please enter a positive integer.'],
    ['Cycles/FF', '-1', 'Please enter a positive integer.'],
    ['Cycles/FF', '101', 'Please enter an integer between 0 and 100.'],
    ['NS per cycle', '0', 'Please enter an integer between 1 and 100.'],
    ['Run limit', '1000001', 'Please enter an integer between 1 and 1000000.'],
  ];
  for (const [field, value, message] of cases) {
    await dialog.getByLabel('Cycles/FF').fill('5');
    await dialog.getByLabel('NS per cycle').fill('5');
    await dialog.getByLabel('Run limit').fill('100000');
    await dialog.getByLabel(field).fill(value);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await expect(dialog.getByRole('alert')).toHaveText(message);
    await expect(dialog).toBeVisible();
  }
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await expect(dialog).toBeHidden();
});

test('a clock period too short warns, as velatrix-cli does', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { m: '3', ns: '1' });
  await settled(page);
  await click(page, 'Execute M cycles');
  // velatrix-cli prints the warnings as they come, before the windows; the
  // log shows each unchanged, line breaks and all.
  const output = cli('run', example('forwarding.s'), '--cycles', '3', '--ns-per-cycle', '1');
  const warnings = output.slice(0, output.indexOf('=== Registers ===')).replace(/\n$/, '');
  expect(warnings).toContain('WARNING!');
  await page.getByRole('tab', { name: 'Log' }).click();
  const shown = await page.getByRole('log').locator('.log-text').allTextContents();
  expect(shown.length).toBe(3);
  expect(shown.join('\n')).toBe(warnings);
  expect(await windowTexts(page)).toEqual(cliWindows(example('forwarding.s'), '--cycles', '3', '--ns-per-cycle', '1'));
});

test('a step back equals a fresh run', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { m: '20' });
  await click(page, 'Execute M cycles');
  for (let i = 0; i < 5; i += 1) await click(page, 'Step Back');
  expect(await windowTexts(page)).toEqual(cliWindows(example('strcopy.s'), '--cycles', '15'));
  // Two nanoseconds forward and back again: the end of cycle 15 once more.
  await page.getByRole('tab', { name: 'Datapath' }).click();
  await click(page, 'Step 1 ns');
  await click(page, 'Step 1 ns');
  await expect(page.locator('#datapath svg')).toHaveCount(1);
  await click(page, 'Step Back a Nanosecond');
  await click(page, 'Step Back a Nanosecond');
  expect(await windowTexts(page)).toEqual(cliWindows(example('strcopy.s'), '--cycles', '15'));
});

test('the Statistics view shows the statistics of velatrix-cli run --stats, and follows a step back', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'loaduse.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await page.getByRole('tab', { name: 'Statistics' }).click();
  const statistics = region(page, 'Statistics');
  // The text as it is, spaces and columns included.
  const shown = () => statistics.textContent();
  const expected = (cycles: number) =>
    blocks(cli('run', example('loaduse.s'), '--cycles', String(cycles), '--stats')).get('Statistics')!.join('\n') +
    '\n';
  await expect.poll(shown).toBe(expected(0));
  await setParameters(page, { m: '16' });
  await click(page, 'Execute M cycles');
  await expect(statistics).toContainText('load-use: `');
  await expect.poll(shown).toBe(expected(16));
  for (let i = 0; i < 3; i += 1) await click(page, 'Step Back');
  await expect.poll(shown).toBe(expected(13));
});

test('a breakpoint stops Execute... at its line', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await click(page, 'Assemble');
  // The breakpoint on "st %r2, 0, %r3", set from the keyboard.
  const source = exampleText('strcopy.s').split('\n');
  const line = source.findIndex((l) => l.includes('st %r2, 0, %r3'));
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+Home');
  for (let i = 0; i < line; i += 1) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Control+F9');
  await click(page, 'Load program');
  await button(page, 'Execute…').click();
  const dialog = page.getByRole('dialog', { name: 'Execute' });
  await dialog.getByLabel('Enter cycles to execute :').fill('100');
  await dialog.getByRole('button', { name: 'OK' }).click();
  await settled(page);
  await expect(page.getByRole('status')).toContainText(`breakpoint on line ${line + 1}`);
  const stopped = Number(await region(page, 'Cycles Executed').textContent());
  expect(stopped).toBeGreaterThan(0);
  expect(stopped).toBeLessThan(100);
  expect(await windowTexts(page)).toEqual(cliWindows(example('strcopy.s'), '--cycles', String(stopped)));
});

test('Execute... runs in pieces and ends where velatrix-cli ends, warning once', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'countdown.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { ns: '4' });
  await settled(page);
  await button(page, 'Execute…').click();
  const dialog = page.getByRole('dialog', { name: 'Execute' });
  await dialog.getByLabel('Enter cycles to execute :').fill('5000');
  await dialog.getByRole('button', { name: 'OK' }).click();
  await settled(page);
  await expect(page.getByRole('status')).toHaveText('Executed 5000 cycles.');
  expect(await windowTexts(page)).toEqual(cliWindows(example('countdown.s'), '--cycles', '5000', '--ns-per-cycle', '4'));
  // The warning of a too-short clock period is shown for the first cycle only.
  await page.getByRole('tab', { name: 'Log' }).click();
  await expect(page.getByRole('log').locator('.log-warning')).toHaveCount(1);
});

test('a run of a million cycles keeps the page answering and can be cancelled', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'countdown.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await button(page, 'Execute…').click();
  const dialog = page.getByRole('dialog', { name: 'Execute' });
  await dialog.getByLabel('Enter cycles to execute :').fill('1000000');
  await dialog.getByRole('button', { name: 'OK' }).click();
  const progress = page.getByRole('group', { name: 'Run progress' });
  await expect(progress).toBeVisible();
  await expect(progress).toContainText(/Executing cycle \d+ of 1000000/);

  // While it runs, a click is answered at once: the theme button flips.
  const theme = page.getByRole('button', { name: 'Dark theme' });
  const before = await theme.getAttribute('aria-pressed');
  const answered = await page.evaluate(async () => {
    const b = document.getElementById('theme')!;
    const start = performance.now();
    b.click();
    await new Promise(requestAnimationFrame);
    return performance.now() - start;
  });
  expect(answered).toBeLessThan(200);
  await expect(theme).not.toHaveAttribute('aria-pressed', before ?? '');

  await progress.getByRole('button', { name: 'Cancel' }).click();
  await expect(progress).toBeHidden();
  await settled(page);
  const status = (await page.getByRole('status').textContent()) ?? '';
  const match = /Stopped by Cancel after (\d+) of 1000000 cycles\./.exec(status);
  expect(match).not.toBeNull();
  const ran = Number(match![1]);
  expect(ran).toBeGreaterThan(0);
  expect(ran).toBeLessThan(1000000);
  await expect(region(page, 'Cycles Executed')).toHaveText(String(ran));
});

test('the page works by keyboard alone', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await button(page, 'Assemble').focus();
  await page.keyboard.press('Enter');
  await settled(page);
  await page.keyboard.press('Tab');
  await expect(button(page, 'Load program')).toBeFocused();
  await page.keyboard.press('Enter');
  await settled(page);
  await page.keyboard.press('Alt+C');
  await settled(page);
  await expect(region(page, 'Cycles Executed')).toHaveText('1');
  // The view tabs move with the arrow keys.
  await page.getByRole('tab', { name: 'Pipeline Chart' }).focus();
  await page.keyboard.press('ArrowRight');
  await expect(page.getByRole('tab', { name: 'Timeline' })).toBeFocused();
  await expect(page.getByRole('tab', { name: 'Timeline' })).toHaveAttribute('aria-selected', 'true');
});

test('the windows fit a phone held sideways', async ({ page }) => {
  await page.setViewportSize({ width: 844, height: 390 });
  await openPage(page);
  await expect(button(page, 'Assemble')).toBeVisible();
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  expect(overflow).toBeLessThanOrEqual(0);
  await region(page, 'Registers').scrollIntoViewIfNeeded();
  await expect(region(page, 'Registers')).toBeInViewport();
});

test('opened as a file, the page says that it must be served', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(pathToFileURL(resolve(siteDir, 'index.html')).href);
  await expect(page.getByRole('status')).toContainText('This page cannot run from a file');
  await expect(button(page, 'Assemble')).toBeVisible();
  expect(errors).toEqual([]);
});

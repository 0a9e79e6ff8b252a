// The page against velatrix-cli: the same core gives the same texts.
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { inflateRawSync } from 'node:zlib';
import { expect, test, type Page } from '@playwright/test';
import {
  blocks,
  button,
  cli,
  click,
  cliWindows,
  example,
  execute,
  exampleText,
  openExample,
  openPage,
  region,
  setParameters,
  settled,
  siteDir,
  statusLine,
  textOf,
  windowTexts,
  lineInStage,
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
  await expect(statusLine(page)).toContainText('Line 3 could not be assembled');
});

test('Assemble says what it made, and a failure says why', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await expect(statusLine(page)).toHaveText('Assembled: 8 instructions, 0 data bytes.');

  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('.org\n        add %r0, 5, %r1\n        mov %r1, %r2\n');
  await click(page, 'Assemble');
  await expect(statusLine(page)).toContainText(
    'Line 3 could not be assembled: "mov" is not an instruction of this processor: write add %r0, %r1, %r2',
  );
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
  // The chart view has a row per instruction and a column per cycle, and
  // after them the cycle under way (the export holds the recorded ones).
  const table = page.getByRole('table', { name: 'Pipeline chart' });
  await expect(table.locator('thead th')).toHaveCount(14);
  await expect(table.locator('thead th').last()).toHaveText('13now');
  await expect(table.getByRole('rowheader', { name: 'bubble' })).toHaveCount(1);
});

test('a share link carries the program, and opening it loads the program', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await button(page, 'Copy link').click();
  await expect(statusLine(page)).toContainText('in the clipboard');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  expect(link).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/#code=[A-Za-z0-9_-]+$/);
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
  await expect(statusLine(damaged)).toContainText('The link is damaged');
});

test('the last program and the settings stay in local storage', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'countdown.s');
  // An example is stored once it is edited: here a character typed and erased.
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('#');
  await page.keyboard.press('Backspace');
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
  await expect(statusLine(page)).toContainText(`breakpoint on line ${line + 1}`);
  const stopped = Number(await region(page, 'Cycles Executed').textContent());
  expect(stopped).toBeGreaterThan(0);
  expect(stopped).toBeLessThan(100);
  expect(await windowTexts(page)).toEqual(cliWindows(example('strcopy.s'), '--cycles', String(stopped)));
});

test('Run to Breakpoint runs to a breakpoint, or for the run limit of Set parameters', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  const source = page.getByLabel('Program source');
  const breakOn = async (line: number) => {
    await source.click();
    await page.keyboard.press('Control+Home');
    for (let i = 1; i < line; i += 1) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Control+F9');
  };
  await breakOn(1); // a comment: it stops nothing
  await click(page, 'Load program');
  await setParameters(page, { limit: '40' });
  await settled(page);
  // By its key, the whole run limit.
  await page.keyboard.press('Alt+R');
  await settled(page);
  await expect(statusLine(page)).toHaveText(
    'No breakpoint reached in 40 cycles (the run limit of Set parameters). No breakpoint is on an instruction of the program loaded.',
  );
  await expect(region(page, 'Cycles Executed')).toHaveText('40');
  expect(await windowTexts(page)).toEqual(cliWindows(example('forwarding.s'), '--cycles', '40'));
  // A breakpoint on the ld (line 21, address 16) stops it.
  await breakOn(21);
  await click(page, 'Load program');
  await click(page, 'Run to Breakpoint');
  await expect(statusLine(page)).toHaveText(/^Stopped after \d+ cycles: breakpoint on line 21 \(address 16\)\.$/);
  expect(await windowTexts(page)).toEqual(cliWindows(example('forwarding.s'), '--cycles', '40', '--break', '16'));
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
  await expect(statusLine(page)).toHaveText('Executed 5000 cycles.');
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
  const status = (await statusLine(page).textContent()) ?? '';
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
  // In the editor Tab indents; Escape then Tab goes on to the windows.
  const source = page.getByLabel('Program source');
  await source.focus();
  await page.keyboard.press('Tab');
  await expect(source).toBeFocused();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  await expect(region(page, 'Registers')).toBeFocused();
});

test('the six windows are readable at 1366x768 and on a phone held sideways', async ({ page }) => {
  const windows = ['Registers', 'Pipeline Registers', 'Data Memory', 'Instruction Memory', 'Event Manager', 'Cycles Executed'];
  for (const [width, height] of [[1366, 768], [844, 390]]) {
    await page.setViewportSize({ width, height });
    await openPage(page);
    await openExample(page, 'forwarding.s');
    await click(page, 'Assemble');
    await click(page, 'Load program');
    await expect(button(page, 'Assemble')).toBeVisible();
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    expect(overflow, `${width}x${height}`).toBeLessThanOrEqual(0);
    const boxes = [];
    for (const name of windows) {
      const shown = region(page, name);
      await shown.scrollIntoViewIfNeeded();
      await expect(shown).toBeInViewport({ ratio: 0.9 });
      const box = (await shown.boundingBox())!;
      // Several lines of text each (the cycle count needs one), side by side
      // or one under another, never on top of each other.
      expect(box.height, `${name} at ${width}x${height}`).toBeGreaterThanOrEqual(name === 'Cycles Executed' ? 18 : 60);
      expect(box.width, `${name} at ${width}x${height}`).toBeGreaterThanOrEqual(200);
      boxes.push({ name, ...box, y: box.y + (await page.evaluate(() => window.scrollY)) });
    }
    for (const a of boxes) {
      for (const b of boxes) {
        const apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
        if (a !== b) expect(apart, `${a.name} and ${b.name} at ${width}x${height}`).toBe(true);
      }
    }
  }
});

test('opened as a file, the page says that it must be served', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(pathToFileURL(resolve(siteDir, 'index.html')).href);
  await expect(statusLine(page)).toContainText('This page cannot run from a file');
  await expect(button(page, 'Assemble')).toBeVisible();
  expect(errors).toEqual([]);
});

test('the timeline gives the critical path of each recent cycle as velatrix-cli --critical-path does', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'countdown.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { m: '30', ns: '4' });
  await settled(page);
  await click(page, 'Execute M cycles');
  await page.getByRole('tab', { name: 'Timeline' }).click();
  const paths = cli('run', example('countdown.s'), '--cycles', '30', '--ns-per-cycle', '4', '--critical-path')
    .split('\n')
    .filter((line) => line.startsWith('cycle '));
  expect(paths.length).toBe(30);
  const items = page.locator('#timeline li');
  const shown = await items.allTextContents();
  expect(shown.length).toBeGreaterThan(1);
  expect(shown).toEqual(paths.slice(-shown.length));
  // A cycle whose path outlasts the clock period has its bar marked late.
  const late = await items.evaluateAll((nodes) =>
    nodes.filter((node) => node.querySelector('.settle.late') !== null).map((node) => node.textContent),
  );
  expect(late).toEqual(shown.filter((line) => line.includes('(warning)')));
  expect(late.length).toBeGreaterThan(0);
});

// A long Execute... runs without the recorder and records its last cycles
// afterwards: the Timeline then gives the cycles just run, and a step back
// moves it one cycle, as after a run watched throughout.
test('after a long run the timeline gives the critical paths of its last cycles', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'countdown.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await execute(page, 30000);
  await settled(page);
  await expect(statusLine(page)).toHaveText('Executed 30000 cycles.');
  await page.getByRole('tab', { name: 'Timeline' }).click();
  const cycles = async () =>
    (await page.locator('#timeline li').allTextContents()).map((line) => Number(/^cycle (\d+) /.exec(line)?.[1]));
  expect(await cycles()).toEqual([29993, 29994, 29995, 29996, 29997, 29998, 29999, 30000]);
  await click(page, 'Step Back');
  expect(await cycles()).toEqual([29992, 29993, 29994, 29995, 29996, 29997, 29998, 29999]);
});

// The page's datapath and the schematic velatrix-cli --svg writes for these
// arguments, both as the page's HTML parser reads them. The page's names the
// moment its stage strip shows, as the badges do (a label, its style, and
// "cycle N + 1 begins" for "after cycle N"), and a target in the strip by
// its label ("bne loop" for "bne L8"); without that they are the same.
async function datapathAndCli(page: Page, ...args: string[]): Promise<[string, string]> {
  const out = join(mkdtempSync(join(tmpdir(), 'velatrix-web-')), 'datapath.svg');
  cli('run', example('strcopy.s'), ...args, '--svg', out);
  const svg = readFileSync(out, 'utf8');
  return page.evaluate((text) => {
    const parsed = document.createElement('div');
    parsed.innerHTML = text;
    const shown = document.getElementById('datapath')!.cloneNode(true) as HTMLElement;
    const moment = shown.querySelector('text.moment');
    const style = [...shown.querySelectorAll('style')].find((s) => s.textContent!.startsWith('.moment{'));
    if (moment === null || style === undefined) throw new Error('the strip does not name its moment');
    for (const added of [moment, style]) {
      if (added.nextSibling?.nodeType === Node.TEXT_NODE && added.nextSibling.textContent === '\n') added.nextSibling.remove();
      added.remove();
    }
    const headers = [...parsed.querySelectorAll('text.header')];
    shown.querySelectorAll('text.header').forEach((header, k) => {
      const plain = headers[k].textContent!;
      const target = / L\d+$/.exec(plain);
      if (target !== null && header.textContent!.replace(/ \w+$/, '') === plain.slice(0, target.index)) header.textContent = plain;
    });
    const named = shown.innerHTML.replace(/datapath, cycle (\d+) begins/g, (_, n) => `datapath, after cycle ${Number(n) - 1}`);
    return [named, parsed.innerHTML] as [string, string];
  }, svg);
}

const timeNs = async (page: Page) => Number(/^(\d+) ns/.exec((await page.locator('#clock').textContent()) ?? '')![1]);

test('the datapath is the schematic of velatrix-cli --svg, a nanosecond at a time with Step 1 ns and Play', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  // Open before the run, so that it sees what the last nanosecond changed.
  await page.getByRole('tab', { name: 'Datapath' }).click();
  await setParameters(page, { m: '15' });
  await click(page, 'Execute M cycles');
  await expect(page.locator('#datapath svg')).toHaveCount(1);
  let [shown, expected] = await datapathAndCli(page, '--cycles', '15');
  expect(shown).toBe(expected);

  // Each Step 1 ns: the picture of --at-ns in the cycle under way; five of
  // them end the cycle.
  for (let ns = 1; ns <= 5; ns += 1) {
    await click(page, 'Step 1 ns');
    expect(await timeNs(page)).toBe(75 + ns);
    [shown, expected] =
      ns < 5 ? await datapathAndCli(page, '--cycles', '16', '--at-ns', String(ns)) : await datapathAndCli(page, '--cycles', '16');
    expect(shown, `after nanosecond ${ns}`).toBe(expected);
  }
  expect(await windowTexts(page)).toEqual(cliWindows(example('strcopy.s'), '--cycles', '16'));

  // Play steps on by itself until Pause, and leaves the picture of where it stopped.
  await button(page, 'Play').click();
  await expect(button(page, 'Pause')).toHaveAttribute('aria-pressed', 'true');
  await expect.poll(() => timeNs(page), { timeout: 10_000 }).toBeGreaterThanOrEqual(82);
  await button(page, 'Pause').click();
  await expect(button(page, 'Play')).toHaveAttribute('aria-pressed', 'false');
  await settled(page);
  const stopped = await timeNs(page);
  await page.waitForTimeout(1000);
  expect(await timeNs(page)).toBe(stopped);
  const cycle = Math.floor(stopped / 5);
  const phase = stopped % 5;
  [shown, expected] =
    phase === 0
      ? await datapathAndCli(page, '--cycles', String(cycle))
      : await datapathAndCli(page, '--cycles', String(cycle + 1), '--at-ns', String(phase));
  expect(shown, `paused at ${stopped} ns`).toBe(expected);
});

test('watches stop Execute... where velatrix-cli --watch stops, and a bad one is refused', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await click(page, 'Assemble');
  await page.getByRole('tab', { name: 'Breakpoints and watches' }).click();
  const spec = page.getByLabel('Watch', { exact: true });
  const watches = page.getByRole('list', { name: 'Watches' }).locator('li');

  await spec.fill('%r99');
  await button(page, 'Add watch').click();
  await expect(statusLine(page)).toContainText('not a register (%r0 to %r31)');
  await expect(watches).toHaveCount(0);

  // A register, a data word, a register reaching a value.
  for (const watch of ['%r3', '104', '%r1=12']) {
    await button(page, 'Clear watches').click();
    await click(page, 'Load program');
    await spec.fill(watch);
    await button(page, 'Add watch').click();
    await expect(watches).toHaveText([watch]);
    const output = cli('run', example('strcopy.s'), '--cycles', '100', '--watch', watch);
    const stop = /^(watch .*), after cycle (\d+)$/m.exec(output);
    expect(stop, output).not.toBeNull();
    await button(page, 'Execute…').click();
    const dialog = page.getByRole('dialog', { name: 'Execute' });
    await dialog.getByLabel('Enter cycles to execute :').fill('100');
    await dialog.getByRole('button', { name: 'OK' }).click();
    await settled(page);
    await expect(statusLine(page)).toHaveText(`Stopped after ${stop![2]} cycles: ${stop![1]}.`);
    expect(await windowTexts(page)).toEqual(cliWindows(example('strcopy.s'), '--cycles', stop![2]));
  }
});

test('Open file reads a program from the disk byte for byte, runs it as velatrix-cli does, and Save gives it back', async ({ page }) => {
  // Bytes above 127 in a comment and in the data, 0x93 among them (which a
  // browser's "latin1" decoder would read as U+201C): one byte each, as the CLI reads them.
  const bytes = Buffer.from('# caf\xe9 \x93quoted\x94\n.data\ns: .asciiz "\xe9t\xe9"\n.org\nend: ba end\n add %r0, %r0, %r0\n', 'latin1');
  const path = join(mkdtempSync(join(tmpdir(), 'velatrix-web-')), 'latin.s');
  writeFileSync(path, bytes);
  await openPage(page);
  const chooser = page.waitForEvent('filechooser');
  await button(page, 'Open file…').click();
  await (await chooser).setFiles(path);
  await expect(page.locator('#file-name')).toHaveText('— latin.s');
  const saved = page.waitForEvent('download');
  await button(page, 'Save').click();
  const download = await saved;
  expect(download.suggestedFilename()).toBe('latin.s');
  expect(readFileSync((await download.path())!)).toEqual(bytes);

  await click(page, 'Assemble');
  const listed = page.waitForEvent('download');
  await button(page, 'Save').click();
  expect((await textOf(await listed)).split('\n')).toEqual(cli('assemble', path).split(/\r?\n/));
  await click(page, 'Load program');
  await setParameters(page, { m: '2' });
  await click(page, 'Execute M cycles');
  expect(await windowTexts(page)).toEqual(cliWindows(path, '--cycles', '2'));

  // A character typed that has no byte is saved as '?', and the page says so.
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('# \u2192 \xe9\n');
  const typed = page.waitForEvent('download');
  await button(page, 'Save').click();
  expect(readFileSync((await (await typed).path())!)).toEqual(Buffer.from('# ? \xe9\n', 'latin1'));
  await expect(statusLine(page)).toContainText('\u2192 as ?');
});

// The instructions in IF..WB now, during the cycle under way: after 5 cycles,
// the stages of cycle 6 in velatrix-cli's chart.
function stagesOfCycle(cycle: number): Record<string, string | null> {
  const row = JSON.parse(cli('run', example('forwarding.s'), '--cycles', String(cycle), '--json', '--pipeline')).pipelineChart.at(-1);
  const listing = cli('disassemble', example('forwarding.s'));
  const result: Record<string, string | null> = {};
  for (const stage of ['IF', 'ID', 'EX', 'MEM', 'WB']) {
    if (row[stage] === null) result[stage] = null;
    else {
      const hex = (row[stage] as number).toString(16).toUpperCase().padStart(4, '0');
      result[stage] = new RegExp(`^\\S*\\s+(.*?)\\s+# 0x${hex}:`, 'm').exec(listing)![1];
    }
  }
  return result;
}

test("the editor badges the line in each pipeline stage, where velatrix-cli's chart has it", async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { m: '5' });
  const expectBadges = async (cycle: number) => {
    for (const [stage, instruction] of Object.entries(stagesOfCycle(cycle))) {
      const line = lineInStage(page, stage);
      if (instruction === null) await expect(line, `${stage} in cycle ${cycle}`).toHaveCount(0);
      else {
        await expect(line, `${stage} in cycle ${cycle}`).toHaveCount(1);
        await expect(line, `${stage} in cycle ${cycle}`).toContainText(instruction);
      }
    }
  };
  await click(page, 'Execute M cycles');
  await expectBadges(6);
  // A step back moves them back; the cycle after the load has only IF.
  await click(page, 'Step Back');
  await expectBadges(5);
  for (let i = 0; i < 4; i += 1) await click(page, 'Step Back');
  await expectBadges(1);
});

test('every number format gives the windows of velatrix-cli --format, and the marks are the lines the cycle changed', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { m: '30' });
  await click(page, 'Execute M cycles');
  await click(page, 'Execute a cycle');
  const formats: [string, string][] = [
    ['Hexadecimal', 'hex'],
    ['Signed decimal', 'dec'],
    ['Unsigned decimal', 'udec'],
    ['Binary', 'bin'],
  ];
  for (const [label, flag] of formats) {
    await page.getByLabel('Numbers').selectOption({ label });
    await settled(page);
    const now = cliWindows(example('strcopy.s'), '--cycles', '31', '--format', flag);
    expect(await windowTexts(page), label).toEqual(now);
  }
  // Cycle 31 against cycle 30: the lines it changed are marked, no others
  // (the page is back in binary, the format of the marks' cycle).
  await click(page, 'Execute a cycle');
  const before = cliWindows(example('strcopy.s'), '--cycles', '31');
  const after = cliWindows(example('strcopy.s'), '--cycles', '32');
  for (const [name, block] of [
    ['Registers', 'Registers'],
    ['Pipeline Registers', 'Pipeline Registers'],
  ]) {
    const changed = after.get(block)!.filter((line, i) => line !== before.get(block)![i]);
    expect(changed.length, name).toBeGreaterThan(0);
    expect(await region(page, name).locator('mark.changed').allTextContents(), name).toEqual(changed);
  }
});

// The simulated clock counts nanoseconds up to 2^31 - 1; a run that would
// pass that is refused before it begins, with the core's reason. At the
// longest period (100 ns) that takes 21 million cycles, about 90 s in
// headless Chromium, so this test runs only when asked for.
test("a run past the simulated clock's range is refused with the core's reason", async ({ page }) => {
  test.skip(!process.env.VELATRIX_WEB_LONG, 'runs 21 million cycles (about 90 s): VELATRIX_WEB_LONG=1 runs it');
  test.setTimeout(600_000);
  await openPage(page);
  await openExample(page, 'countdown.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { ns: '100' });
  await settled(page);
  for (let run = 1; run <= 21; run += 1) {
    await execute(page, 1000000);
    await expect(statusLine(page)).toHaveText('Executed 1000000 cycles.', { timeout: 60_000 });
    await settled(page);
  }
  const clock = page.locator('#clock');
  await expect(clock).toHaveText('2100000000 ns, clock period 100 ns');
  const reason =
    '1000000 cycles of 100 ns would run the simulated clock past its range of 2147483647 ns: it stands at 2100000000 ns';
  await execute(page, 1000000);
  await settled(page);
  await expect(statusLine(page)).toHaveText(reason);
  await expect(page.locator('#log li').last()).toHaveText(reason);
  await expect(page.locator('#log li').last()).toHaveClass('log-error');
  // Nothing ran: the clock and the count stand where they stood.
  await expect(clock).toHaveText('2100000000 ns, clock period 100 ns');
  await expect(region(page, 'Cycles Executed')).toHaveText('21000000');
  // What still fits runs; the cycle after the last that fits is refused too.
  await execute(page, 474836);
  await expect(statusLine(page)).toHaveText('Executed 474836 cycles.', { timeout: 60_000 });
  await settled(page);
  await expect(clock).toHaveText('2147483600 ns, clock period 100 ns');
  await click(page, 'Execute a cycle');
  await expect(statusLine(page)).toHaveText(
    '1 cycles of 100 ns would run the simulated clock past its range of 2147483647 ns: it stands at 2147483600 ns',
  );
  await expect(region(page, 'Cycles Executed')).toHaveText('21474836');
});

// The page guides a student: the badges beside the line numbers, the failed
// line marked over the active line, commands in reach on a phone held
// sideways, the Datapath over the whole window, a hint and Help, what a
// command with nothing loaded says, Assemble over a listing, and the keys.
import { readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { button, click, editorText, execute, exampleText, openExample, openPage, region, repo, settled, statusLine as status, typeProgram } from './support';

test('badges sit in a gutter inside the editor, and the failed line stands out on the active line', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  for (let i = 0; i < 5; i += 1) await click(page, 'Execute a cycle');
  const editor = (await page.locator('#editor').boundingBox())!;
  const badges = page.locator('.stage-badge:visible'); // not the gutter's hidden spacer
  expect(await badges.count()).toBe(5);
  for (const box of await badges.evaluateAll((nodes) => nodes.map((n) => n.getBoundingClientRect().toJSON()))) {
    expect(box.x).toBeGreaterThanOrEqual(editor.x);
    expect(box.x + box.width).toBeLessThanOrEqual(editor.x + editor.width);
  }
  await expect(page.locator('.cm-stage-gutter .stage-badge.stage-MEM:visible')).toHaveCount(1);
  // The chart spells the stage as the badges do.
  await expect(page.locator('#chart td.stage-MEM').first()).toHaveText('MEM');
  await expect(page.locator('#chart td', { hasText: /^ME$/ })).toHaveCount(0);
  // Its rows name branch targets by the source's labels, as the desktop does.
  for (let i = 0; i < 3; i += 1) await click(page, 'Execute a cycle');
  await expect(page.getByRole('rowheader', { name: '24: ba end' }).first()).toBeVisible();

  // A failing line, with the cursor on it: its red is not painted over.
  await typeProgram(page, '.org\n        frobnicate %r1\n');
  await click(page, 'Assemble');
  const failed = page.locator('.cm-error-line');
  await expect(failed).toHaveClass(/cm-activeLine/);
  const colour = await failed.evaluate((e) => getComputedStyle(e).backgroundColor);
  const plain = await page.locator('.cm-line').first().evaluate((e) => getComputedStyle(e).backgroundColor);
  expect(colour).not.toBe(plain);
  expect(colour).toBe('rgb(255, 224, 224)');
});

test('on a phone held sideways the commands stay at the top, 44 px high, and the breakpoint gutter is wide', async ({ page }) => {
  await page.setViewportSize({ width: 844, height: 390 });
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await region(page, 'Event Manager').scrollIntoViewIfNeeded();
  expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(300);
  const cycle = button(page, 'Execute a cycle');
  await expect(cycle).toBeInViewport();
  const box = (await cycle.boundingBox())!;
  expect(box.y).toBeLessThan(10);
  expect(box.height).toBeGreaterThanOrEqual(44);
  await cycle.click(); // no scrolling back for each cycle
  await expect(region(page, 'Cycles Executed')).toHaveText('1');
  for (const name of ['Assemble', 'Load program', 'Save', 'Help']) {
    expect((await button(page, name).boundingBox())!.height, name).toBeGreaterThanOrEqual(44);
  }
  const gutter = (await page.locator('.cm-breakpoint-gutter').boundingBox())!;
  expect(gutter.width).toBeGreaterThanOrEqual(44);
});

test('the Datapath fills the window on request and follows the dark theme', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await page.getByRole('tab', { name: 'Datapath' }).click();
  await click(page, 'Execute a cycle');
  const svg = page.locator('#datapath svg');
  await expect(svg).toHaveCount(1);
  const small = (await svg.boundingBox())!;
  await button(page, 'Full window').click();
  const large = (await svg.boundingBox())!;
  expect(Math.max(large.width / 1366, large.height / 768)).toBeGreaterThan(0.9); // as large as the window allows
  expect(large.width * large.height).toBeGreaterThan(1.5 * small.width * small.height);
  await click(page, 'Step 1 ns'); // its commands stay at hand
  await page.keyboard.press('Escape');
  await expect(button(page, 'Full window')).toBeVisible();
  expect((await svg.boundingBox())!.width).toBeLessThan(1000);
  expect(await svg.evaluate((e) => getComputedStyle(e).filter)).toBe('none');
  await button(page, 'Dark theme').click();
  expect(await svg.evaluate((e) => getComputedStyle(e).filter)).toContain('invert');
});

test('the Example menu lists every example of examples/', async ({ page }) => {
  await openPage(page);
  const listed = await page.getByLabel('Open an example').locator('option').allTextContents();
  const folder = readdirSync(resolve(repo, 'examples')).filter((f) => f.endsWith('.s'));
  expect(listed.slice(1).sort()).toEqual(folder.sort());
});

test('the file name follows Open and a text replaced whole', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'strcopy.s');
  await expect(page.locator('#file-name')).toHaveText('— strcopy.s');
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('# still strcopy\n');
  await expect(page.locator('#file-name')).toHaveText('— strcopy.s');
  await typeProgram(page, '.org\n        add %r0, 1, %r1\n');
  await expect(page.locator('#file-name')).toHaveText('— untitled');
  const saved = page.waitForEvent('download');
  await button(page, 'Save').click();
  expect((await saved).suggestedFilename()).toBe('program.s');
});

test('a hint and Help guide a first use, and a command with nothing loaded says so', async ({ page }) => {
  await openPage(page);
  await expect(page.locator('#hint')).toContainText('Assemble → Load program → Execute a cycle');
  await expect(page.locator('#editor-keys')).toContainText('press Escape, then Tab, to leave it');
  await button(page, 'Help').click();
  const help = page.getByRole('dialog', { name: 'Help' });
  await expect(help).toContainText('Escape and then Tab');
  // Alt+C does nothing behind an open dialog.
  await page.keyboard.press('Alt+C');
  await expect(status(page)).toHaveText('');
  await help.getByRole('button', { name: 'Close' }).click();

  await click(page, 'Execute a cycle');
  await expect(status(page)).toHaveText('Nothing is loaded yet: press Assemble, then Load program.');
  await expect(region(page, 'Cycles Executed')).toHaveText('0');
  await click(page, 'Load program');
  await expect(status(page)).toHaveText('Nothing is assembled yet: press Assemble first, and mend any line it marks.');
  await click(page, 'Assemble');
  await expect(status(page)).toHaveText(/^Assembled: /); // the stale message is gone
});

test('Assemble over a listing asks first, then replaces it instead of adding a second', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  const once = await editorText(page);
  await button(page, 'Assemble').click();
  const ask = page.getByRole('dialog', { name: 'Replace the listing?' });
  await ask.getByRole('button', { name: 'Cancel' }).click();
  await settled(page);
  expect(await editorText(page)).toBe(once);
  await button(page, 'Assemble').click();
  await ask.getByRole('button', { name: 'Replace the listing' }).click();
  await settled(page);
  await expect(status(page)).toHaveText(
    'Assembled: 8 instructions, 0 data bytes. The listing at the end of the text is the new one.',
  );
  expect(await editorText(page)).toBe(once);
  expect(once.startsWith(exampleText('forwarding.s'))).toBe(true);
});

test('keys for Execute… and Step Back a Nanosecond, Escape cancels a long run, and the focus comes back', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'countdown.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await click(page, 'Execute a nanosecond of clock');
  await page.keyboard.press('Alt+Shift+B');
  await settled(page);
  await expect(region(page, 'Cycles Executed')).toHaveText('0');
  await expect(page.locator('#clock')).toHaveText(/^4 ns, /); // one nanosecond back from the end of cycle 1

  await button(page, 'Execute…').focus();
  await page.keyboard.press('Alt+E');
  const dialog = page.getByRole('dialog', { name: 'Execute' });
  await expect(dialog).toBeVisible();
  await dialog.getByLabel('Enter cycles to execute :').fill('1000000');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('group', { name: 'Run progress' })).toBeVisible();
  await page.keyboard.press('Escape');
  await settled(page);
  await expect(status(page)).toContainText('Stopped by Cancel after');
  await expect(button(page, 'Execute…')).toBeFocused();

  // The Data Memory word list scrolls by keyboard.
  const words = region(page, 'Word List');
  await words.focus();
  await page.keyboard.press('PageDown');
  await expect.poll(() => words.evaluate((e) => e.scrollTop)).toBeGreaterThan(0);
});

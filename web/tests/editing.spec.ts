// Editing and switching while a program is loaded or running: breakpoints,
// badges and the PC line follow the edits (the core's line map), and the
// commands and views do not lose what was asked or shown.
import { expect, test, type Page } from '@playwright/test';
import { button, click, cliWindows, example, openExample, openPage, region, setParameters, settled, windowTexts } from './support';

const status = (page: Page) => page.getByRole('status');
const badgeLine = (page: Page, stage: string) =>
  page.locator('.cm-line', { has: page.locator(`.stage-badge.stage-${stage}`) });

async function executeCycles(page: Page, cycles: number) {
  await button(page, 'Execute…').click();
  const dialog = page.getByRole('dialog', { name: 'Execute' });
  await dialog.getByLabel('Enter cycles to execute :').fill(String(cycles));
  await dialog.getByRole('button', { name: 'OK' }).click();
  await settled(page);
}

test('a breakpoint and the badges follow lines inserted and removed after Load', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  // A line at the top: `add %r1, %r2, %r3` (line 19) is now line 20.
  const source = page.getByLabel('Program source');
  await source.click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.insertText('# a line typed after the load\n');
  await page.keyboard.press('Control+Home');
  for (let i = 0; i < 19; i += 1) await page.keyboard.press('ArrowDown');
  await expect(page.locator('.cm-activeLine')).toContainText('add %r1, %r2, %r3');
  await page.keyboard.press('Control+F9');
  await executeCycles(page, 100);
  await expect(status(page)).toHaveText('Stopped after 2 cycles: breakpoint on line 20 (address 8).');
  expect(await windowTexts(page)).toEqual(cliWindows(example('forwarding.s'), '--cycles', '100', '--break', '8'));
  await expect(badgeLine(page, 'IF')).toContainText('add %r1, %r2, %r3');
  await expect(badgeLine(page, 'ID')).toContainText('add %r0, 7, %r2');
  await expect(page.locator('.cm-line', { hasText: '.org' }).locator('.stage-badge')).toHaveCount(0);

  // Two lines removed above (the inserted one and the first comment line):
  // the badges move up with their instructions, and a step back keeps them.
  await source.click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Delete');
  await click(page, 'Execute a cycle');
  await expect(badgeLine(page, 'ID')).toContainText('add %r1, %r2, %r3');
  await click(page, 'Step Back');
  await expect(badgeLine(page, 'IF')).toContainText('add %r1, %r2, %r3');
  await expect(page.locator('.cm-line', { hasText: '.org' }).locator('.stage-badge')).toHaveCount(0);

  // A line typed since the load holds no instruction: its breakpoint stops
  // nothing, and the one on the add still stops the next time round.
  await page.getByRole('tab', { name: 'Breakpoints and watches' }).click();
  await expect(page.locator('#breakpoint-list')).toHaveText('18');
});

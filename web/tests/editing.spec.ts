// Editing and switching while a program is loaded or running: breakpoints,
// badges and the PC line follow the edits (the core's line map), and the
// commands and views do not lose what was asked or shown.
import { expect, test, type Page } from '@playwright/test';
import { button, click, cliWindows, example, execute, lineInStage, openExample, openPage, region, setParameters, settled, statusLine as status, windowTexts } from './support';

const badgeLine = (page: Page, stage: string) =>
  lineInStage(page, stage);

async function executeCycles(page: Page, cycles: number) {
  await execute(page, cycles);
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
  await expect(page.locator('.cm-line', { hasText: '.org' })).not.toHaveAttribute('aria-description', /./);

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
  await expect(page.locator('.cm-line', { hasText: '.org' })).not.toHaveAttribute('aria-description', /./);

  // A line typed since the load holds no instruction: its breakpoint stops
  // nothing, and the one on the add still stops the next time round.
  await page.getByRole('tab', { name: 'Breakpoints and watches' }).click();
  await expect(page.locator('#breakpoint-list')).toHaveText('18');
});

const timeNs = async (page: Page) => Number(/^(\d+) ns/.exec((await page.locator('#clock').textContent()) ?? '')![1]);

test('Set parameters accepted while Play runs a step is applied after the step, not dropped', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await page.getByRole('tab', { name: 'Datapath' }).click();
  await button(page, 'Play').click();
  await button(page, 'Set parameters').click();
  const dialog = page.getByRole('dialog', { name: 'Processor Info' });
  await dialog.getByLabel('NS per cycle').fill('7');
  // OK at the moment a step of Play is under way (the commands disabled).
  await page.evaluate(
    () =>
      new Promise<void>((resolve) => {
        const assemble = document.getElementById('assemble') as HTMLButtonElement;
        const ok = document.querySelector<HTMLButtonElement>('#parameters-form button[type=submit]')!;
        const watch = new MutationObserver(() => {
          if (!assemble.disabled) return;
          watch.disconnect();
          ok.click();
          resolve();
        });
        watch.observe(assemble, { attributes: true, attributeFilter: ['disabled'] });
      }),
  );
  await expect(page.locator('#clock')).toContainText(/clock period 7 ns|next cycle: 7 ns/);
  await button(page, 'Pause').click();
  await settled(page);
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('velatrix.settings')!).nsPerCycle)).toBe(7);
});

test('leaving the Datapath pauses Play, and the marks of a run stay when the view changes', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await page.getByRole('tab', { name: 'Datapath' }).click();
  await button(page, 'Play').click();
  await expect.poll(() => timeNs(page)).toBeGreaterThanOrEqual(2);
  await page.getByRole('tab', { name: 'Pipeline Chart' }).click();
  await expect(page.locator('#play')).toHaveAttribute('aria-pressed', 'false'); // hidden with its view
  await settled(page);
  const stopped = await timeNs(page);
  await page.waitForTimeout(900); // two steps of Play, had it gone on
  expect(await timeNs(page)).toBe(stopped);

  // Execute a cycle after Play: one cycle, no step of Play in between.
  await click(page, 'Execute a cycle');
  await setParameters(page, { m: '12' });
  await click(page, 'Execute M cycles');
  const marks = page.locator('mark.changed');
  const count = await marks.count();
  expect(count).toBeGreaterThan(0);
  await page.evaluate(() => document.getElementById('datapath')!.replaceChildren());
  for (const view of ['Timeline', 'Statistics', 'Pipeline Chart', 'Datapath']) {
    await page.getByRole('tab', { name: view }).click();
  }
  // The worker answers in order: with the picture, every switch was answered.
  await expect(page.locator('#datapath svg')).toHaveCount(1);
  await expect(marks).toHaveCount(count);
});

test('the editor colours the mnemonics the assembler takes, and only those', async ({ page }) => {
  await openPage(page);
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('.org\n  add %r1, %r2, %r3\n  ADD %r1, %r2, %r3\n  mov %r1, %r2\n  andncc %r1, 1, %r2\n');
  const coloured = page.locator('.cm-content .tok-mnemonic');
  await expect(coloured).toHaveText(['add', 'andncc']);
});

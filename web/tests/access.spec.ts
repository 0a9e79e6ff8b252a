// Accessibility: axe-core's scan of the page in its states finds no serious
// or critical violation, in both themes and at both sizes.
import { createRequire } from 'node:module';
import { expect, test, type Page } from '@playwright/test';
import { cli, click, example, openExample, openPage, setParameters } from './support';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

interface Violation {
  id: string;
  impact: string | null;
  help: string;
  nodes: { target: string[] }[];
}

async function seriousViolations(page: Page): Promise<string[]> {
  await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (c: unknown, o: unknown) => Promise<{ violations: Violation[] }> } }).axe;
    return (await axe.run(document, { resultTypes: ['violations'] })).violations;
  });
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.help}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

for (const theme of ['light', 'dark'] as const) {
  test(`axe-core finds no serious violation in the ${theme} theme`, async ({ page }) => {
    await page.emulateMedia({ colorScheme: theme });
    await openPage(page);
    await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
    await openExample(page, 'forwarding.s');
    await click(page, 'Assemble'); // the listing lines in the editor
    await click(page, 'Load program');
    await setParameters(page, { m: '6' });
    await click(page, 'Execute M cycles'); // marks, badges and chart cells
    await click(page, 'Execute a nanosecond of clock'); // the log
    expect(await seriousViolations(page), 'the windows and the chart').toEqual([]);
    for (const view of ['Timeline', 'Datapath', 'Statistics', 'Breakpoints and watches', 'Machines', 'Log']) {
      await page.getByRole('tab', { name: view }).click();
      if (view === 'Datapath') await expect(page.locator('#datapath svg')).toHaveCount(1);
      expect(await seriousViolations(page), view).toEqual([]);
    }
    await page.setViewportSize({ width: 844, height: 390 });
    expect(await seriousViolations(page), 'at 844x390').toEqual([]);
  });
}

test('the stale-read marks of a machine without a hazard unit pass axe-core in both themes', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'loaduse.s');
  await page.getByLabel('Machine', { exact: true }).selectOption('no-hazard-unit');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await setParameters(page, { m: '6' });
  await click(page, 'Execute M cycles');
  await expect(page.locator('td.stale-read')).toHaveCount(1);
  expect(await seriousViolations(page), 'light').toEqual([]);
  await click(page, 'Dark theme');
  expect(await seriousViolations(page), 'dark').toEqual([]);
});

test('a screen reader hears the core narration after a cycle and after a nanosecond', async ({ page }) => {
  // The same words as velatrix-cli run --narrate (first cycle; first
  // nanosecond of the second cycle at 5 ns a cycle).
  const cycle = cli('run', '--narrate', '--cycles', '1', example('forwarding.s')).split('\n')[0];
  const nanosecond = cli('run', '--narrate', '--nanoseconds', '--cycles', '2', example('forwarding.s')).split('\n')[5];
  expect(cycle).toMatch(/^After cycle 1 /);
  expect(nanosecond).toMatch(/^At 6 ns, nanosecond 1 of cycle 2: changed /);
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  const narration = page.getByRole('status', { name: 'Narration', exact: true });
  await expect(narration).toHaveText('');
  await click(page, 'Execute a cycle');
  await expect(narration).toHaveText(cycle);
  await page.getByRole('tab', { name: 'Datapath' }).click();
  await click(page, 'Step 1 ns');
  await expect(narration).toHaveText(nanosecond);
  // Heard, not seen: it takes no room on the page.
  const box = await narration.boundingBox();
  expect(box === null || (box.width <= 1 && box.height <= 1)).toBe(true);
});

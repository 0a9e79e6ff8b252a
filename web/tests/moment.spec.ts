// One moment in every view: after Assemble, Load program and five cycles of
// examples/forwarding.s the chart's now column, the editor's badges, the
// Pipeline Registers captions and the datapath's stage strip name the same
// instruction in each stage, and the same cycle, the one under way.
import { expect, test, type Page } from '@playwright/test';
import { button, click, lineInStage, openExample, openPage } from './support';

const STAGES = ['IF', 'ID', 'EX', 'MEM', 'WB'];

// Each view's "address: instruction" by stage.
async function nowColumn(page: Page): Promise<string[]> {
  return page.locator('#chart table').evaluate((table: HTMLTableElement, stages) => {
    const heads = [...table.tHead!.rows[0].cells];
    const column = heads.findIndex((th) => th.classList.contains('now'));
    const found = stages.map(() => '');
    for (const row of [...table.tBodies[0].rows]) {
      const cell = row.cells[column];
      const stage = stages.findIndex((s) => cell.classList.contains(`stage-${s}`));
      if (stage >= 0) found[stage] = row.cells[0].textContent ?? '';
    }
    return found;
  }, STAGES);
}

async function captions(page: Page, moment: string): Promise<string[]> {
  // The moment heads the list once; each stage's line names its instruction,
  // and its title is the whole caption.
  const [head, ...items] = await page.locator('#pipeline-captions li').allTextContents();
  expect(head).toBe(`${moment}:`);
  const titles = await page.locator('#pipeline-captions li[title]').evaluateAll((els) => els.map((e) => e.getAttribute('title')));
  return items.map((item, k) => {
    expect(item.startsWith(`${STAGES[k]} `), item).toBe(true);
    const text = item.slice(`${STAGES[k]} `.length);
    expect(titles[k]).toBe(`${moment}: ${text}`);
    return text === '(bubble)' ? 'bubble' : text;
  });
}

async function strip(page: Page): Promise<string[]> {
  const found: string[] = [];
  for (const stage of STAGES) {
    const header = (await page.locator(`#datapath text.header[data-stage="${stage}"]`).textContent()) ?? '';
    found.push(header.slice(stage.length).trim());
  }
  return found;
}

// The source line of each stage's badge, as the instruction it holds
// (without its label and comment); a bubble has no line of its own.
async function badgeLines(page: Page, chart: string[]): Promise<string[]> {
  const found: string[] = [];
  for (const [k, stage] of STAGES.entries()) {
    if (chart[k] === 'bubble') {
      await expect(lineInStage(page, stage)).toHaveCount(0);
      found.push('bubble');
      continue;
    }
    const line = (await lineInStage(page, stage).textContent()) ?? '';
    found.push(line.replace(/#.*/, '').replace(/^\s*\w+:/, '').replace(/\s+/g, ' ').trim());
  }
  return found;
}

async function sameEverywhere(page: Page, moment: string, cycle: number) {
  await expect(page.locator('#stage-moment')).toHaveText(moment);
  await expect(page.locator('#datapath text.moment')).toHaveText(`${moment}:`);
  await expect(page.locator('#chart th.now')).toHaveText(`${cycle}now`);
  await expect(page.locator('#chart-note')).toContainText(`now: ${moment}.`);
  const chart = await nowColumn(page);
  expect(await captions(page, moment)).toEqual(chart);
  expect(await strip(page)).toEqual(chart);
  // The badges stand at the lines of the same instructions.
  expect(await badgeLines(page, chart)).toEqual(chart.map((entry) => entry.replace(/^\d+: /, '')));
}

test('the chart, the badges, the Pipeline Registers captions and the datapath strip show one moment', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await page.getByRole('tab', { name: 'Datapath' }).click();
  await click(page, 'Assemble');
  await click(page, 'Load program');
  for (let i = 0; i < 5; i += 1) await click(page, 'Execute a cycle');
  // The Datapath tab stays open (a hidden one is not drawn); the chart is
  // drawn behind it.
  await sameEverywhere(page, 'Cycle 6 begins', 6);
  // The strip's label is drawn on top, where a student sees it.
  const label = page.locator('#datapath text.moment');
  await expect(label).toBeVisible();
  expect(
    await label.evaluate((node) => {
      const box = node.getBoundingClientRect();
      return document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) === node;
    }),
  ).toBe(true);
  // Where the views used to disagree: the newest recorded cycle, 5, had the
  // add of %r1 in WB; the moment shown has the add of %r2 there.
  expect((await nowColumn(page))[4]).toBe('4: add %r0, 7, %r2');
  await expect(page.locator('#chart th.now')).toHaveAttribute('title', /^Cycle 6 begins: /);

  // Part-way through the cycle, every view says so.
  await click(page, 'Step 1 ns');
  await sameEverywhere(page, 'Cycle 6, 1 ns in', 6);
  // On through the load-use stall (a bubble in the strip and the chart),
  // and a step back.
  for (let i = 0; i < 3; i += 1) await click(page, 'Execute a cycle');
  await sameEverywhere(page, 'Cycle 9 begins', 9);
  expect((await nowColumn(page))[3]).toBe('bubble');
  await click(page, 'Step Back');
  await sameEverywhere(page, 'Cycle 8 begins', 8);
  expect((await nowColumn(page))[2]).toBe('bubble');
  await expect(button(page, 'Assemble')).toBeEnabled();
});

// Whether every cell of the chart's now column is inside what the chart
// shows, below its row of cycle numbers (the chart scrolls both ways).
function nowCellsInView(page: Page): Promise<boolean> {
  return page.locator('#chart').evaluate((chart: HTMLElement) => {
    const shown = chart.getBoundingClientRect();
    const header = chart.querySelector('thead th')!.getBoundingClientRect();
    const cells = [...chart.querySelectorAll('td.now')].map((cell) => cell.getBoundingClientRect());
    return (
      cells.length > 0 &&
      cells.every((c) => c.top >= header.bottom - 1 && c.bottom <= shown.bottom + 1 && c.left >= shown.left - 1 && c.right <= shown.right + 1)
    );
  });
}

// Whether the row of cycle numbers is at the top of what the chart shows.
function cycleNumbersShow(page: Page): Promise<boolean> {
  return page.locator('#chart').evaluate((chart: HTMLElement) => {
    const shown = chart.getBoundingClientRect();
    const header = chart.querySelector('thead th')!.getBoundingClientRect();
    return header.height > 0 && Math.abs(header.top - shown.top) <= 1;
  });
}

test('the chart keeps the newest column and its rows in view, unless the student scrolled away', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  for (let i = 0; i < 14; i += 1) await click(page, 'Execute a cycle');
  const panel = page.locator('#chart');
  // Rows below the chart's bottom: the newest are further down than it shows,
  // and the row of cycle numbers stays above them.
  expect(await panel.evaluate((p) => p.scrollHeight > p.clientHeight + 20)).toBe(true);
  expect(await panel.evaluate((p) => p.scrollTop)).toBeGreaterThan(0);
  expect(await nowCellsInView(page)).toBe(true);
  expect(await cycleNumbersShow(page)).toBe(true);
  // A student who scrolls back to the first rows stays there.
  await panel.hover();
  await page.mouse.wheel(0, -5000);
  await expect.poll(() => panel.evaluate((p) => p.scrollTop)).toBe(0);
  await click(page, 'Execute a cycle');
  expect(await panel.evaluate((p) => p.scrollTop)).toBe(0);
  expect(await nowCellsInView(page)).toBe(false);
  // Scrolled back down, the chart follows again.
  await panel.hover();
  await page.mouse.wheel(0, 5000);
  await expect.poll(() => nowCellsInView(page)).toBe(true);
  await click(page, 'Execute a cycle');
  await click(page, 'Execute a cycle');
  expect(await nowCellsInView(page)).toBe(true);
});

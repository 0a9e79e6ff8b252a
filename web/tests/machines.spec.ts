// The machine on the page: the chooser that the next Load takes up, the
// Component Delays panel, the Compare Machines view (the table of
// velatrix-cli compare), and the share link that carries the machine and
// its delays, refusing what it cannot take with a reason.
import { inflateRawSync } from 'node:zlib';
import { expect, test, type Page } from '@playwright/test';
import {
  blocks,
  button,
  cli,
  click,
  editorText,
  example,
  exampleText,
  linkOf,
  openExample,
  openPage,
  region,
  setParameters,
  settled,
  statusLine,
  textOf,
} from './support';

const machineName = (page: Page) => page.locator('#machine-name');

async function openMachines(page: Page) {
  await page.getByRole('tab', { name: 'Machines' }).click();
}

test('a machine chosen is taken up by the next Load, and runs as velatrix-cli runs it', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'loaduse.s');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await expect(machineName(page)).toHaveText('Machine standard');
  await page.getByLabel('Machine', { exact: true }).selectOption('bare');
  await settled(page);
  await expect(statusLine(page)).toHaveText('The next Load takes up the machine bare.');
  await expect(machineName(page)).toHaveText('Machine standard; the next Load takes up bare');
  await click(page, 'Load program');
  await expect(machineName(page)).toHaveText('Machine bare');
  for (let k = 0; k < 16; k += 1) await click(page, 'Execute a cycle');
  const expected = blocks(cli('run', example('loaduse.s'), '--machine', 'bare', '--cycles', '16'));
  await expect(region(page, 'Registers')).toHaveText(expected.get('Registers')!.join('\n'));
});

test('Component Delays: the Event Manager names, 0..20 ns, each bad value named', async ({ page }) => {
  await openPage(page);
  await openMachines(page);
  const panel = page.locator('#view-machines');
  // Every component of the machine, by the name `velatrix-cli machines` gives.
  const names = cli('machines', 'standard').trimEnd().split('\n').map((line) => line.split('\t')[0]);
  await expect(panel.locator('#delays-body th')).toHaveText(names);

  const alu = panel.getByLabel('ALU', { exact: true });
  for (const bad of ['21', '-1', '2.5', '']) {
    await alu.fill(bad);
    await button(page, 'Apply delays').click();
    await expect(panel.locator('#delays-error')).toHaveText('ALU: enter a whole number of nanoseconds from 0 to 20.');
    await expect(alu).toBeFocused();
  }
  await alu.fill('4');
  await click(page, 'Apply delays');
  await expect(statusLine(page)).toHaveText('The next Load takes up the machine standard with 1 delay changed.');
  await expect(panel.locator('#delays-error')).toHaveText('');

  // Chosen, not yet taken up: the page says what the next Load changes.
  await expect(machineName(page)).toHaveText('Machine standard; the next Load takes up standard with 1 delay changed');
  await expect(panel.getByLabel('ALU', { exact: true })).toHaveValue('4');
  await click(page, 'Reset delays');
  await expect(panel.getByLabel('ALU', { exact: true })).toHaveValue('2');
});

test('Compare Machines shows the table of velatrix-cli compare for the program in the editor', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'loaduse.s');
  await openMachines(page);
  await click(page, 'Compare machines');
  const table = page.getByRole('table', { name: 'The program on every machine' });
  const names = cli('machines').trimEnd().split('\n').map((line) => line.split(' ')[0]);
  // The results disagree: velatrix-cli exits with 1 after printing the table.
  let text = '';
  try {
    cli('compare', example('loaduse.s'), ...names.flatMap((n) => ['--machine', n]));
  } catch (error) {
    text = String((error as { stdout?: string }).stdout ?? '');
  }
  // The same rows and cells: the CLI pads them into columns.
  const rows = await table.locator('tr').evaluateAll((trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent ?? '')));
  const lines = text.trimEnd().split('\n');
  expect(rows.length).toBe(lines.length);
  for (let k = 0; k < rows.length; k += 1) {
    let at = 0;
    for (const cell of rows[k]) {
      at = lines[k].indexOf(cell, at);
      expect(at, `"${cell}" in line ${k + 1}`).toBeGreaterThanOrEqual(0);
      at += cell.length;
    }
  }
  await expect(page.locator('#compare-verdict')).toHaveText(/other registers or data memory/);

  // A label that is not in the program: nothing compared, and why.
  await page.getByLabel('Until label').fill('nowhere');
  await click(page, 'Compare machines');
  await expect(page.locator('#compare-error')).toContainText('Nothing was compared: until nowhere');
  await page.getByLabel('Cycles', { exact: true }).fill('0');
  await button(page, 'Compare machines').click();
  await expect(page.locator('#compare-error')).toHaveText('Cycles: enter a whole number from 1 to 1000000.');
});

test('a share link carries the machine and its delays; hostile values are refused with a reason', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  await openExample(page, 'countdown.s');
  await page.getByLabel('Machine', { exact: true }).selectOption('no-forwarding');
  await settled(page);
  await openMachines(page);
  await page.locator('#view-machines').getByLabel('ALU', { exact: true }).fill('3');
  await click(page, 'Apply delays');
  await button(page, 'Copy link').click();
  await expect(statusLine(page)).toContainText('in the clipboard');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  expect(link).toMatch(/#code=[A-Za-z0-9_-]+&machine=no-forwarding&delay=ALU%3D3$/);
  expect(inflateRawSync(Buffer.from(link.split('#code=')[1].split('&')[0], 'base64url')).toString()).toBe(exampleText('countdown.s'));

  const other = await context.newPage();
  await openPage(other, link);
  await expect(other.locator('#machine-name')).toHaveText('Machine standard; the next Load takes up no-forwarding with 1 delay changed');
  await openMachines(other);
  await expect(other.locator('#view-machines').getByLabel('ALU', { exact: true })).toHaveValue('3');

  // Each is refused with its reason; the program opens and the machine stays.
  const code = linkOf('.org\nadd %r0, 1, %r1\n');
  const cases: [string, string][] = [
    ['&machine=warp-drive', 'no machine "warp-drive"'],
    ['&machine=%3Cscript%3E', 'The link\'s machine "<script>" is not a machine\'s name.'],
    ['&delay=ALU%3D99', 'The link gives ALU a delay of 99 ns: a delay is 0 to 20 ns.'],
    ['&delay=Flux%3D3', 'Flux'],
    ['&delay=ALU', 'The link\'s delay "ALU" is not a component\'s name'],
    ['&machine=bare&machine=standard', 'The link names more than one machine.'],
    ['&colour=red', 'The link holds "colour", which is not one of its parts (machine, delay, icache, dcache).'],
    ['&delay=%E0%A4%A', 'The link\'s delay is damaged'],
    ['&delay=ALU%3D1'.repeat(101), 'The link holds more than 100 delay changes.'],
  ];
  for (const [tail, reason] of cases) {
    const hostile = await context.newPage();
    await openPage(hostile, code + tail);
    await expect(statusLine(hostile)).toContainText(reason);
    await expect(statusLine(hostile)).toContainText('The machine stays as it was.');
    await expect(hostile.locator('#machine-name')).toHaveText('Machine standard');
    await hostile.close();
  }
});

test('Caches: checked by the core, taken up by the next Load, and the Cache view follows the run', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await openMachines(page);
  await expect(region(page, 'Cache')).toHaveText('This machine has no caches (the Caches fields above add them for the next Load).');
  const error = page.locator('#caches-error');
  await page.getByLabel('Data cache').fill('sets=16,ways=3');
  await button(page, 'Apply caches').click();
  await expect(error).toHaveText('Data cache: ways=3 is not a power of two');
  await page.getByLabel('Data cache').fill('sets=2,ways=1,block=8,miss=2');
  await click(page, 'Apply caches');
  await expect(error).toHaveText('');
  await expect(statusLine(page)).toHaveText('The next Load takes up the caches.');
  await click(page, 'Assemble');
  await click(page, 'Load program');
  const view = region(page, 'Cache');
  await expect(view).toContainText('Data Cache: sets=2,ways=1,block=8');
  // The store of the forwarding program is in MEM in cycle 7 and misses;
  // the load of the same word three cycles later hits.
  for (let k = 0; k < 7; k += 1) await click(page, 'Execute a cycle');
  await expect(view).toContainText('Last access: write of 8, miss in set 1, way 0');
  await expect(view).toContainText('<- MISS');
  await expect(view.locator('mark.cache-miss')).toContainText('<- MISS');
  for (let k = 0; k < 3; k += 1) await click(page, 'Execute a cycle');
  await expect(view).toContainText('<- HIT');
  await expect(view.locator('mark.cache-hit')).toContainText('<- HIT');
  // Colour and letters differ between a hit and a miss.
  await expect(view.locator('mark.cache-miss')).toHaveCount(0);
  // Stepping back to before the load's access shows the store's miss again.
  for (let k = 0; k < 3; k += 1) await click(page, 'Step Back');
  await expect(view.locator('mark.cache-miss')).toContainText('<- MISS');
  await expect(view).toContainText('Last access: write of 8, miss in set 1, way 0');
});

test('a share link carries the caches; a cache the core refuses is named and the machine stays', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await openMachines(page);
  await page.getByLabel('Data cache').fill('sets=2,ways=1,block=8,miss=2');
  await click(page, 'Apply caches');
  await button(page, 'Copy link').click();
  await expect(statusLine(page)).toContainText('in the clipboard');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  expect(link).toMatch(/#code=[A-Za-z0-9_-]+&dcache=sets%3D2%2Cways%3D1%2Cblock%3D8%2Cmiss%3D2$/);

  const other = await context.newPage();
  await openPage(other, link);
  await openMachines(other);
  await expect(other.getByLabel('Data cache')).toHaveValue('sets=2,ways=1,block=8,miss=2');
  await click(other, 'Assemble');
  await click(other, 'Load program');
  await expect(region(other, 'Cache')).toContainText('Data Cache: sets=2,ways=1,block=8');
  await other.close();

  const code = linkOf('.org\nadd %r0, 1, %r1\n');
  const cases: [string, string][] = [
    ['&dcache=sets%3D3', "The link's caches are refused: Data cache: sets=3"],
    ['&icache=', 'The link\'s instruction cache "" is not a cache description'],
    ['&dcache=sets%3D2&dcache=sets%3D4', 'The link names more than one data cache.'],
    ['&icache=' + 'x'.repeat(300), 'is not a cache description'],
  ];
  for (const [tail, reason] of cases) {
    const hostile = await context.newPage();
    await openPage(hostile, code + tail);
    await expect(statusLine(hostile)).toContainText(reason);
    await expect(statusLine(hostile)).toContainText('The machine stays as it was.');
    await hostile.close();
  }
});

const DATA_CACHE = 'sets=2,ways=1,block=8,miss=2';

test('the machine, delays and caches chosen come back after a reload, and the next Load takes them up', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'forwarding.s');
  await page.getByLabel('Machine', { exact: true }).selectOption('no-forwarding');
  await settled(page);
  await openMachines(page);
  await page.locator('#view-machines').getByLabel('ALU', { exact: true }).fill('4');
  await click(page, 'Apply delays');
  await page.getByLabel('Data cache').fill(DATA_CACHE);
  await click(page, 'Apply caches');

  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
  expect(await editorText(page)).toBe(exampleText('forwarding.s'));
  await expect(statusLine(page)).toHaveText(
    'The next Load takes up the machine no-forwarding with 1 delay changed. It has the caches stored with it.',
  );
  await expect(page.getByLabel('Machine', { exact: true })).toHaveValue('no-forwarding');
  await expect(page.locator('#view-machines').getByLabel('ALU', { exact: true })).toHaveValue('4');
  await expect(page.getByLabel('Data cache')).toHaveValue(DATA_CACHE);
  await expect(page.getByLabel('Instruction cache')).toHaveValue('');

  // The run is the CLI's with the same machine, delay and cache.
  await click(page, 'Assemble');
  await click(page, 'Load program');
  await expect(machineName(page)).toHaveText('Machine no-forwarding with 1 delay changed');
  await expect(region(page, 'Cache')).toContainText('Data Cache: sets=2,ways=1,block=8');
  await setParameters(page, { m: '30' });
  await click(page, 'Execute M cycles');
  const args = [example('forwarding.s'), '--machine', 'no-forwarding', '--delay', 'ALU=4', '--dcache', DATA_CACHE, '--cycles', '30'];
  const expected = blocks(cli('run', ...args, '--stats'));
  await expect(region(page, 'Registers')).toHaveText(expected.get('Registers')!.join('\n'));
  await page.getByRole('tab', { name: 'Statistics' }).click();
  await expect(region(page, 'Statistics')).toHaveText(expected.get('Statistics')!.join('\n'));

  // A link's machine is the link's (one that names none was made on the
  // standard machine): it does not replace the one stored with the tab's
  // program until the link's program is edited.
  const mine = await editorText(page); // with the listing Assemble appended
  await page.evaluate((hash) => (location.hash = hash), linkOf(exampleText('countdown.s')).slice(1));
  await expect(statusLine(page)).toHaveText('The program of the link is in the editor. The next Load takes up the machine standard.');
  await expect(page.getByLabel('Machine', { exact: true })).toHaveValue('standard');
  await expect(page.getByLabel('Data cache')).toHaveValue('');
  await expect(page.locator('#view-machines').getByLabel('ALU', { exact: true })).toHaveValue('2');
  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
  expect(await editorText(page)).toBe(mine);
  await expect(page.getByLabel('Machine', { exact: true })).toHaveValue('no-forwarding');

  // Choosing a machine for an example stores it; each program restored from
  // Recent programs brings its own machine back, caches and all.
  await openExample(page, 'countdown.s');
  await page.getByLabel('Machine', { exact: true }).selectOption('bare'); // the delay and cache go with it
  await settled(page);
  await openMachines(page);
  await click(page, 'Reset delays');
  await page.getByLabel('Data cache').fill('');
  await click(page, 'Apply caches');
  const restore = async (name: string) => {
    await button(page, 'Recent programs…').click();
    await page.getByRole('dialog', { name: 'Recent programs' }).getByRole('button', { name: new RegExp(`— ${name} —`) }).click();
    await settled(page);
  };
  await restore('forwarding\\.s');
  await expect(statusLine(page)).toHaveText(
    /^Restored the program of .*\. The next Load takes up the machine no-forwarding with 1 delay changed\. It has the caches stored with it\.$/,
  );
  await expect(page.locator('#view-machines').getByLabel('ALU', { exact: true })).toHaveValue('4');
  await expect(page.getByLabel('Data cache')).toHaveValue(DATA_CACHE);
  await restore('countdown\\.s');
  await expect(page.getByLabel('Machine', { exact: true })).toHaveValue('bare');
  await expect(page.locator('#view-machines').getByLabel('ALU', { exact: true })).toHaveValue('2');
  await expect(page.getByLabel('Data cache')).toHaveValue('');
  expect(await editorText(page)).toBe(exampleText('countdown.s'));
});

test('a machine stored with a program that the page or the core refuses is dropped with the reason', async ({ page }) => {
  const entry = (machine: unknown) => [
    { id: 'mine', stamp: 's1', time: Date.now(), name: 'homework.s', text: '.org\nadd %r0, 7, %r1\n', breakpoints: [], machine },
  ];
  const none = { instruction: '', data: '' };
  const cases: [unknown, string, string][] = [
    [{ name: 'warp-drive', delays: [], caches: none }, 'The machine stored with this program is dropped: no machine "warp-drive"', 'standard'],
    [{ name: 'bare', delays: [{ component: 'ALU', ns: 21 }], caches: none }, 'it gives ALU a delay of 21 ns: a delay is 0 to 20 ns', 'standard'],
    [{ name: 'bare', delays: [{ component: 'ALU', ns: -1 }], caches: none }, 'it gives ALU a delay of -1 ns', 'standard'],
    [{ name: 'bare', delays: [{ component: 'Flux', ns: 3 }], caches: none }, 'The delay changes stored with this program are dropped: ', 'bare'],
    [{ name: 'bare', delays: [], caches: { instruction: '', data: 'sets=3' } }, 'The caches stored with this program are dropped: Data cache: sets=3', 'bare'],
    [{ name: 'bare', delays: [], caches: 'sets=2' }, 'its caches "sets=2" are not cache descriptions', 'standard'],
    ['bare', 'The machine stored with this program is dropped: its machine is "bare", not a machine.', 'standard'],
    [{ name: '<script>', delays: [] }, 'its machine "<script>" is not a machine\'s name', 'standard'],
  ];
  await openPage(page);
  for (const [machine, reason, chosen] of cases) {
    await page.evaluate((list) => localStorage.setItem('velatrix.recent', JSON.stringify(list)), entry(machine));
    await page.reload();
    await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
    await expect(statusLine(page), JSON.stringify(machine)).toContainText(reason);
    await expect(statusLine(page)).toContainText(`The next Load takes up the machine ${chosen}.`);
    await expect(page.getByLabel('Machine', { exact: true })).toHaveValue(chosen);
    expect(await editorText(page)).toBe('.org\nadd %r0, 7, %r1\n');
    await expect(page.getByLabel('Data cache')).toHaveValue('');
  }
  // What was dropped stays in storage until the student changes something.
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('velatrix.recent')!)[0].machine);
  expect(kept).toEqual({ name: '<script>', delays: [] });
});

test('the chart marks a read made before its load finished, as the JSON chart of velatrix-cli names it', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'loaduse.s');
  await setParameters(page, { m: '12' });
  await click(page, 'Assemble');
  const table = page.getByRole('table', { name: 'Pipeline chart' });
  for (const machine of ['no-hazard-unit', 'bare', 'standard']) {
    await page.getByLabel('Machine', { exact: true }).selectOption(machine);
    await settled(page);
    await click(page, 'Load program');
    await click(page, 'Execute M cycles');
    const exported = page.waitForEvent('download');
    await button(page, 'Export chart as JSON').click();
    const chart = JSON.parse(await textOf(await exported));
    const expected = JSON.parse(cli('run', example('loaduse.s'), '--machine', machine, '--cycles', '12', '--json', '--pipeline')).pipelineChart;
    expect(chart, machine).toEqual(expected);
    // Each stale read of the JSON chart is one marked ID cell, in the row
    // of the instruction that read, with the core's sentence.
    const reads = (expected as { cycle: number; staleRead?: { register: number; consumer: number; text: string } }[]).filter((c) => c.staleRead);
    expect(reads.length > 0, machine).toBe(machine !== 'standard');
    const marked = table.locator('td.stale-read');
    await expect(marked).toHaveCount(reads.length);
    for (const [k, read] of reads.entries()) {
      const cell = marked.nth(k);
      await expect(cell).toHaveAttribute('title', `Stale read: ${read.staleRead!.text}`);
      await expect(cell.locator('.stale-mark')).toHaveText(`r${read.staleRead!.register}`);
      await expect(cell.locator('xpath=ancestor::tr').getByRole('rowheader')).toHaveText(new RegExp(`^${read.staleRead!.consumer}: `));
      // The column is the cycle's: the header above the cell.
      const column = await cell.evaluate((td) => (td as HTMLTableCellElement).cellIndex);
      await expect(table.locator('thead th').nth(column)).toHaveText(String(read.cycle));
      // Read out with the cell, not only shown.
      expect(await cell.textContent()).toBe(`IDr${read.staleRead!.register}, stale read: ${read.staleRead!.text}`);
    }
  }
});

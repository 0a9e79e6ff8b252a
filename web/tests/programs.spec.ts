// The page never loses a student's program: links, examples and other tabs
// do not write over it, a reload right after typing keeps it, and links and
// files are bounded and their faults named.
import { deflateSync, gzipSync, deflateRawSync } from 'node:zlib';
import { expect, test, type Page } from '@playwright/test';
import {
  button,
  editorText,
  exampleText,
  linkOf,
  openExample,
  openFile,
  openPage,
  typeProgram,
  statusLine as status,
} from './support';

const MINE = '# my homework\n.org\n        add %r0, 7, %r1\n';

async function recentEntries(page: Page): Promise<string[]> {
  await button(page, 'Recent programs…').click();
  const dialog = page.getByRole('dialog', { name: 'Recent programs' });
  const entries = await dialog.locator('#recent-list button').allTextContents();
  await dialog.getByRole('button', { name: 'Close' }).click();
  return entries;
}

test("a link opened in another tab leaves the student's own program and breakpoints alone", async ({ page, context }) => {
  await openPage(page);
  await typeProgram(page, MINE);
  // A breakpoint on line 3, from the keyboard (the cursor is on line 4).
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Control+F9');
  await expect(page.locator('#breakpoint-list')).toHaveText('3');

  const classmate = await context.newPage();
  await openPage(classmate, linkOf(exampleText('strcopy.s')));
  expect(await editorText(classmate)).toBe(exampleText('strcopy.s'));
  await expect(classmate.locator('#breakpoint-list')).toHaveText('none');
  await expect(classmate).toHaveURL(/\/$/); // the link left the address bar
  await classmate.close();
  await page.bringToFront();

  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
  expect(await editorText(page)).toBe(MINE);
  await expect(page.locator('#breakpoint-list')).toHaveText('3');
});

test('after Copy link the edits survive a reload, and the link is only in the clipboard', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  await typeProgram(page, MINE);
  await button(page, 'Copy link').click();
  await expect(status(page)).toContainText('in the clipboard');
  await expect(page).toHaveURL(/\/$/);
  const link = await page.evaluate(() => navigator.clipboard.readText());
  expect(Buffer.from(link.split('#code=')[1], 'base64url').length).toBeGreaterThan(0);
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.insertText('        add %r1, 1, %r2\n');
  await page.waitForTimeout(350);
  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
  expect(await editorText(page)).toBe(`${MINE}        add %r1, 1, %r2\n`);
});

test('each tab keeps its own program, and the recent programs give back what an example replaced', async ({ page, context }) => {
  await openPage(page);
  await typeProgram(page, MINE);

  // A second tab: an example, then edited, is stored as a program of its own.
  const second = await context.newPage();
  await openPage(second);
  await openExample(second, 'strcopy.s');
  await second.getByLabel('Program source').click();
  await second.keyboard.press('Control+End');
  await second.keyboard.type('# edited in tab 2\n');
  await second.reload();
  await expect(second.locator('body')).toHaveAttribute('data-ready', 'true');
  expect(await editorText(second)).toBe(`${exampleText('strcopy.s')}# edited in tab 2\n`);

  // The first tab still has its own.
  await page.bringToFront(); // a tab in the background gets no animation frames
  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
  expect(await editorText(page)).toBe(MINE);

  // An example replaces it in the editor; Recent programs brings it back.
  await openExample(page, 'countdown.s');
  expect(await editorText(page)).toBe(exampleText('countdown.s'));
  const entries = await recentEntries(page);
  expect(entries.length).toBe(2);
  expect(entries.some((e) => e.includes('strcopy.s'))).toBe(true);
  expect(entries.some((e) => e.includes('# my homework'))).toBe(true);
  // An example that was not edited is not stored.
  expect(entries.some((e) => e.includes('countdown'))).toBe(false);
  await button(page, 'Recent programs…').click();
  await page.getByRole('dialog', { name: 'Recent programs' }).getByRole('button', { name: /# my homework/ }).click();
  expect(await editorText(page)).toBe(MINE);

  // Two tabs that show the same stored program and both edit it keep both texts.
  const third = await context.newPage();
  await openPage(third);
  await button(third, 'Recent programs…').click();
  await third.getByRole('dialog', { name: 'Recent programs' }).getByRole('button', { name: /# my homework/ }).click();
  expect(await editorText(third)).toBe(MINE);
  await third.getByLabel('Program source').click();
  await third.keyboard.press('Control+End');
  await third.keyboard.type('# tab 3\n');
  await third.waitForTimeout(350); // stored 300 ms after the last key
  await third.close();
  await page.bringToFront();
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('# tab 1\n');
  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
  expect(await editorText(page)).toBe(`${MINE}# tab 1\n`);
  const texts = await page.evaluate(() =>
    (JSON.parse(localStorage.getItem('velatrix.recent') ?? '[]') as { text: string }[]).map((p) => p.text),
  );
  expect(texts).toContain(`${MINE}# tab 3\n`);
  expect(texts).toContain(`${MINE}# tab 1\n`);
});

test('the recent programs keep the newest ten', async ({ page }) => {
  await openPage(page);
  for (let i = 1; i <= 12; i += 1) {
    await openExample(page, 'countdown.s');
    await typeProgram(page, `# program ${i}\n`); // stored when the next example replaces it
  }
  const entries = await recentEntries(page);
  expect(entries.length).toBe(10);
  expect(entries[0]).toContain('# program 12');
  expect(entries[9]).toContain('# program 3');
});

test('typing just before a reload, or before the tab is hidden, is kept', async ({ page }) => {
  await openPage(page);
  await typeProgram(page, MINE);
  await page.reload(); // at once: well within the 300 ms of the delayed save
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true');
  expect(await editorText(page)).toBe(MINE);

  // The tab hidden (another tab chosen, the phone locked): stored at once.
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.insertText('# more\n');
  const kept = await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    return (JSON.parse(localStorage.getItem('velatrix.recent') ?? '[]') as { text: string }[])[0]?.text;
  });
  expect(kept).toBe(`${MINE}# more\n`);
});

test('a link is inflated up to the limit of a program file and no further', async ({ page }) => {
  await openPage(page);
  await typeProgram(page, MINE);
  // 64 MB in a link of 85 kilobytes: refused, the tab answers.
  const bomb = deflateRawSync(Buffer.alloc(64 << 20, 0x61), { level: 9 }).toString('base64url');
  await page.evaluate((hash) => (location.hash = hash), `#code=${bomb}`);
  await expect(status(page)).toContainText('too large: it holds more than 1048575 bytes');
  expect(await editorText(page)).toBe(MINE);

  // The limit itself: 1,048,575 bytes open, one more does not.
  const exactly = `#${'x'.repeat(1048573)}\n`;
  await page.evaluate((hash) => (location.hash = hash), linkOf(exactly).slice(1));
  await expect(status(page)).toContainText('The program of the link is in the editor');
  expect((await editorText(page)).length).toBe(1048575);
  await page.evaluate((hash) => (location.hash = hash), linkOf(`${exactly}x`).slice(1));
  await expect(status(page)).toContainText('too large');
});

test('Copy link refuses a link that browsers cannot open and warns of a long one', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  // Text that deflate cannot shrink much: a link of more than 65,536 characters.
  let seed = 7;
  let noise = '';
  for (let i = 0; i < 80_000; i += 1) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    noise += String.fromCharCode(33 + ((seed >>> 8) % 90));
  }
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+a');
  await page.keyboard.insertText(`# ${noise}\n`);
  await button(page, 'Copy link').click();
  await expect(status(page)).toContainText('characters long: some browsers');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  expect(link.length).toBeGreaterThan(65_536);

  // A program over the limit gives no link at all.
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+a');
  await page.keyboard.insertText('#'.repeat(1048576));
  await button(page, 'Copy link').click();
  await expect(status(page)).toContainText('No link was made: the program has 1048576 bytes');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(link);
});

test('a broken link says what is wrong with it', async ({ page }) => {
  const program = Buffer.from(exampleText('forwarding.s'));
  const raw = deflateRawSync(program);
  const cases: [string, string][] = [
    ['', 'The link holds no program: nothing follows "#code=".'],
    ['ab$cd', 'it holds "$" at character 3 of its data'],
    [deflateSync(program).toString('base64url'), "The link's data is zlib data, not the raw deflate data"],
    [gzipSync(program).toString('base64url'), "The link's data is gzip data"],
    [raw.subarray(0, raw.length >> 1).toString('base64url'), 'The link is cut off'],
    [Buffer.from('plain words, not deflate at all').toString('base64url'), "The link's data is not raw deflate data"],
  ];
  await openPage(page);
  await typeProgram(page, MINE);
  for (const [data, message] of cases) {
    await page.evaluate(() => (document.getElementById('status')!.textContent = ''));
    await page.evaluate((hash) => (location.hash = hash), `#code=${data}`);
    await expect(status(page), data.slice(0, 20)).toContainText(message);
    await expect(status(page)).not.toContainText('Failed to fetch');
  }
  expect(await editorText(page)).toBe(MINE);
});

test('Open file takes 1,048,575 bytes and refuses 1,048,576, as velatrix-cli does', async ({ page }) => {
  await openPage(page);
  await openFile(page, 'largest.s', Buffer.alloc(1048575, 0x23));
  await expect(page.locator('#file-name')).toHaveText('— largest.s');
  await openFile(page, 'too-large.s', Buffer.alloc(1048576, 0x23));
  await expect(status(page)).toHaveText('too-large.s: file too large (more than 1048575 bytes)');
  await expect(page.locator('#file-name')).toHaveText('— largest.s');
});

test('the program an earlier version of the page stored comes back', async ({ page }) => {
  await page.addInitScript((text) => {
    if (localStorage.getItem('velatrix.recent') === null) {
      localStorage.setItem('velatrix.source', JSON.stringify({ text, name: 'homework.s' }));
      localStorage.setItem('velatrix.settings', JSON.stringify({ breakpoints: [2] }));
    }
  }, MINE);
  await openPage(page);
  expect(await editorText(page)).toBe(MINE);
  await expect(page.locator('#file-name')).toHaveText('— homework.s');
  await expect(page.locator('#breakpoint-list')).toHaveText('3');
});

// The page's files: named by their content, found from any address of the
// folder, and any failure to start the core said once, clearly.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from '@playwright/test';
import { button, openPage, siteDir, statusLine } from './support';

const COMMANDS = ['Assemble', 'Load program', 'Execute a cycle', 'Execute M cycles', 'Execute a nanosecond of clock', 'Execute…'];

test('every file but index.html is named by its hash, and the page asks for exactly those', async ({ page }) => {
  const files = readdirSync(siteDir).sort();
  expect(files.filter((f) => f !== 'index.html').every((f) => /-[0-9a-f]{12}\.(js|css|wasm)$/.test(f))).toBe(true);
  const asked: string[] = [];
  page.on('request', (request) => asked.push(new URL(request.url()).pathname.slice(1)));
  await openPage(page);
  expect(asked.filter((f) => f !== '').sort()).toEqual(files.filter((f) => f !== 'index.html'));
});

for (const [what, answer, message] of [
  ['missing', { status: 404, body: 'Not found' }, /velatrix-core-[0-9a-f]{12}\.wasm could not be fetched: the server answered 404/],
  ['an HTML page', { status: 200, contentType: 'text/html', body: '<!doctype html><p>sign in first</p>' }, /velatrix-core-[0-9a-f]{12}\.wasm is not WebAssembly/],
  ['damaged', { status: 200, contentType: 'application/wasm', body: Buffer.from('\0asm\x01\0\0\0\x99\x99\x99') }, /velatrix-core-[0-9a-f]{12}\.wasm could not be started/],
] as const) {
  test(`a .wasm that is ${what} gives one clear message and no command to press`, async ({ page }) => {
    await page.route('**/*.wasm', (route) => route.fulfill(answer));
    await page.goto('/');
    await expect(page.locator('body')).toHaveAttribute('data-ready', 'failed');
    const status = statusLine(page);
    await expect(status).toHaveText(message);
    await expect(status).toContainText('Reload the page');
    await expect(status).not.toContainText('RuntimeError');
    for (const name of COMMANDS) await expect(button(page, name)).toBeDisabled();
  });
}

test('a missing worker script is named too', async ({ page }) => {
  await page.route('**/worker-*.js', (route) => route.fulfill({ status: 404, body: '' }));
  await page.goto('/');
  await expect(statusLine(page)).toHaveText(/^The simulator could not be started: worker-[0-9a-f]{12}\.js could not be loaded\./);
  await expect(button(page, 'Assemble')).toBeDisabled();
});

test("the page works from its folder's address without the final slash", async ({ page, baseURL }) => {
  // A server that has the page in /velatrix/ and answers the folder's
  // address with its index.html as it is (python's server would redirect).
  const folder = `${baseURL}velatrix`;
  await page.route('**/*', (route) => {
    const url = new URL(route.request().url()).pathname;
    if (!/^\/velatrix(\/|$)/.test(url)) return route.fulfill({ status: 404, body: 'Not found' });
    const path = url.replace(/^\/velatrix\/?/, '') || 'index.html';
    const type = path.endsWith('.html') ? 'text/html' : path.endsWith('.css') ? 'text/css' : path.endsWith('.wasm') ? 'application/wasm' : 'text/javascript';
    return route.fulfill({ status: 200, contentType: type, body: readFileSync(join(siteDir, path)) });
  });
  await openPage(page, folder);
  await expect(page).toHaveURL(`${folder}/`);
  // Styled: the toolbar's buttons are laid out by style.css, not the browser's defaults.
  const display = await page.locator('header .toolbar').first().evaluate((e) => getComputedStyle(e).display);
  expect(display).not.toBe('block');
});

// What the browser tests share: the CLI that gives the expected texts, and
// the page's own controls by their accessible names.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { expect, type Download, type Page } from '@playwright/test';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, '../..');
// The built page (the folder the tests serve).
export const siteDir = resolve(here, '..', process.env.VELATRIX_WEB_DIR ?? '../build/web');
export const example = (name: string) => resolve(repo, 'examples', name);
export const exampleText = (name: string) => readFileSync(example(name), 'utf8');

const cliPath = resolve(process.env.VELATRIX_CLI ?? resolve(repo, 'build/dev/src/cli/velatrix-cli'));

// velatrix-cli's standard output for these arguments.
export function cli(...args: string[]): string {
  if (!existsSync(cliPath)) throw new Error(`${cliPath} is missing: build velatrix-cli or set VELATRIX_CLI`);
  return execFileSync(cliPath, args, { encoding: 'latin1', maxBuffer: 64 << 20 });
}

// The "=== Title ===" blocks of a text run output, by title, each its lines.
export function blocks(output: string): Map<string, string[]> {
  const result = new Map<string, string[]>();
  let current: string[] | null = null;
  for (const line of output.split('\n')) {
    const title = /^=== (.*) ===$/.exec(line);
    if (title) {
      current = [];
      result.set(title[1], current);
    } else if (current) current.push(line);
  }
  const last = [...result.values()].at(-1);
  if (last && last.at(-1) === '') last.pop(); // the output's final newline
  return result;
}

export const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
export const region = (page: Page, name: string) => page.getByRole('region', { name, exact: true });
// The status line (the page's other status is the narration's live region).
export const statusLine = (page: Page) => page.getByRole('status').and(page.locator('#status'));

export async function openPage(page: Page, url = '/') {
  await page.goto(url);
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'true', { timeout: 30_000 });
}

// Opens an example of examples/ through the page's own menu.
export async function openExample(page: Page, name: string) {
  await page.getByLabel('Open an example').selectOption(name);
}

// Waits until no command is under way (the commands are enabled again).
export async function settled(page: Page) {
  await expect(button(page, 'Assemble')).toBeEnabled();
}

export async function click(page: Page, name: string) {
  await button(page, name).click();
  await settled(page);
}

// Execute…: runs this many cycles (the caller waits for the run as it needs).
export async function execute(page: Page, cycles: number) {
  await button(page, 'Execute…').click();
  const dialog = page.getByRole('dialog', { name: 'Execute' });
  await dialog.getByLabel('Enter cycles to execute :').fill(String(cycles));
  await dialog.getByRole('button', { name: 'OK' }).click();
}

// Sets Cycles/FF (the M of Execute M cycles) in Set parameters.
export async function setParameters(page: Page, values: { m?: string; ns?: string; limit?: string }) {
  await button(page, 'Set parameters').click();
  const dialog = page.getByRole('dialog', { name: 'Processor Info' });
  if (values.m !== undefined) await dialog.getByLabel('Cycles/FF').fill(values.m);
  if (values.ns !== undefined) await dialog.getByLabel('NS per cycle').fill(values.ns);
  if (values.limit !== undefined) await dialog.getByLabel('Run limit').fill(values.limit);
  await dialog.getByRole('button', { name: 'OK' }).click();
}

export async function textOf(download: Download): Promise<string> {
  const path = await download.path();
  return readFileSync(path!, 'latin1');
}

// The six windows' texts, in velatrix-cli's block titles.
export async function windowTexts(page: Page): Promise<Map<string, string[]>> {
  const text = async (name: string) => ((await region(page, name).textContent()) ?? '');
  const lines = (t: string) => (t === '' ? [] : t.split('\n'));
  const result = new Map<string, string[]>();
  result.set('Registers', lines(await text('Registers')));
  result.set('Pipeline Registers', lines(await text('Pipeline Registers')));
  result.set('Data Memory: Word List', lines((await page.locator('#w-words').textContent()) ?? ''));
  result.set('Data Memory: Char Format', lines((await page.locator('#w-chars').textContent()) ?? ''));
  result.set('Instruction Memory', lines(await text('Instruction Memory')));
  result.set('Event Manager', lines(await text('Event Manager')));
  result.set('Cycles Executed', lines(await text('Cycles Executed')));
  return result;
}

// The windows of `velatrix-cli run` for these arguments, as windowTexts gives them.
export function cliWindows(...args: string[]): Map<string, string[]> {
  const all = blocks(cli('run', ...args));
  const result = new Map<string, string[]>();
  for (const title of [
    'Registers',
    'Pipeline Registers',
    'Data Memory: Word List',
    'Data Memory: Char Format',
    'Instruction Memory',
    'Event Manager',
    'Cycles Executed',
  ]) {
    result.set(title, all.get(title) ?? []);
  }
  return result;
}

// The editor's text, as Save writes it.
export async function editorText(page: Page): Promise<string> {
  const saved = page.waitForEvent('download');
  await button(page, 'Save').click();
  return textOf(await saved);
}

// Replaces the editor's text by typing (a student's own program).
export async function typeProgram(page: Page, text: string) {
  await page.getByLabel('Program source').click();
  await page.keyboard.press('Control+a');
  await page.keyboard.insertText(text); // as it stands: typed newlines would indent
}

// The page's link for a program, made as the page makes it (raw deflate).
export function linkOf(source: string | Buffer): string {
  return `/#code=${deflateRawSync(source).toString('base64url')}`;
}

// Opens a program of these bytes through Open file.
export async function openFile(page: Page, name: string, bytes: Buffer) {
  const path = join(mkdtempSync(join(tmpdir(), 'velatrix-web-')), name);
  writeFileSync(path, bytes);
  const chooser = page.waitForEvent('filechooser');
  await button(page, 'Open file…').click();
  await (await chooser).setFiles(path);
}

// The editor line that a stage's badge stands beside (the badges are in a
// gutter; each line in a stage says so to screen readers).
export const lineInStage = (page: Page, stage: string) => page.locator(`.cm-line[aria-description*="${stage}"]`);

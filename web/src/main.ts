// The page: the editor, the six tool windows, the views and the commands. It
// holds no simulator state of its own: every command goes to the worker
// (worker.ts), which answers with what the windows show now.

import { createEditor, type ProgramEditor } from './editor';
import { EXAMPLES } from './examples';
import type {
  AssembleOutcome,
  Envelope,
  LoadOutcome,
  Notice,
  Reply,
  Request,
  RunOutcome,
  State,
  Windows,
} from './protocol';
import { bytesFromText, MAX_PROGRAM_BYTES, textFromBytes } from './bytes';
import { LONG_LINK_CHARACTERS, MAX_LINK_CHARACTERS, shareFragment, sourceFromFragment } from './share';
import {
  loadSettings,
  recentPrograms,
  saveSettings,
  setTabProgram,
  storeProgram,
  tabProgram,
  type Settings,
  type StoredProgram,
  type TabProgram,
} from './storage';

const $ = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;

// --- the worker ----------------------------------------------------------------

let worker: Worker | null = null;
let nextId = 1;
const pending = new Map<number, { resolve: (reply: Reply) => void }>();
let progressOf: ((done: number, total: number) => void) | null = null;
let coreReady: (ok: boolean) => void;
const ready = new Promise<boolean>((resolve) => {
  coreReady = resolve;
});

// The worker's file by its hashed name (build.mjs).
declare const WORKER_SCRIPT: string;

// One message for any failure to start the simulator; every command is
// disabled, since none of them could run.
let startFailed = false;
function coreFailed(detail: string) {
  if (startFailed) return;
  startFailed = true;
  coreReady(false);
  const text =
    location.protocol === 'file:'
      ? 'This page cannot run from a file: the browser refuses to start its Web Worker and to load its ' +
        'WebAssembly from file:// pages. Serve the folder (bash scripts/web.sh, or any web server) and open it there.'
      : `The simulator could not be started: ${detail}. Reload the page; if this happens again, the page's files ` +
        'on the server are incomplete or from different versions.';
  setStatus(text);
  logMessage(text, 'error');
  updateButtons();
  document.body.dataset.ready = 'failed';
}

function startWorker() {
  try {
    worker = new Worker(WORKER_SCRIPT);
  } catch (error) {
    coreFailed(error instanceof Error ? error.message : String(error));
    return;
  }
  worker.onmessage = (event: MessageEvent<Reply>) => {
    const reply = event.data;
    if (reply.type === 'ready') coreReady(true);
    else if (reply.type === 'failed') coreFailed(reply.error);
    else if (reply.type === 'progress') progressOf?.(reply.done, reply.total);
    else {
      pending.get(reply.id)?.resolve(reply);
      pending.delete(reply.id);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    coreFailed(event.message ? `its worker failed (${event.message})` : `${WORKER_SCRIPT} could not be loaded`);
  };
}

function send(request: Request): Promise<Reply> {
  const id = nextId++;
  const w = worker;
  if (w === null) return Promise.resolve({ type: 'reply', id, ok: false, error: 'the simulator is not running' });
  return new Promise((resolve) => {
    pending.set(id, { resolve });
    w.postMessage({ id, request } satisfies Envelope);
  });
}

// --- settings, status and log -----------------------------------------------

const settings: Settings = loadSettings();
let busy = false;
let lastWindows: Windows | null = null;
let lastState: State | null = null;

function setStatus(text: string) {
  $('status').textContent = text;
}

const MAX_LOG = 500;
function logMessage(text: string, kind: 'notice' | 'warning' | 'error' | 'info', events?: string[]) {
  const log = $('log');
  const item = document.createElement('li');
  item.className = `log-${kind}`;
  const body = document.createElement('span');
  body.className = 'log-text';
  body.textContent = text;
  item.appendChild(body);
  if (events) {
    const list = document.createElement('pre');
    list.className = 'log-events';
    list.setAttribute('aria-label', 'Event Manager');
    list.textContent = events.join('\n');
    item.appendChild(list);
  }
  log.appendChild(item);
  while (log.childElementCount > MAX_LOG) log.firstElementChild?.remove();
  item.scrollIntoView({ block: 'nearest' });
  $('tab-log').dataset.unread = log.closest('[hidden]') ? 'true' : '';
}

// A message the desktop program shows in a message box: in the log, and as a
// dialog when notices are set to be dialogs.
async function exclamation(text: string) {
  logMessage(text, 'error');
  setStatus(text);
  if (settings.modalNotices) await showNotice(text);
}

function showNotice(text: string, events?: string[]): Promise<void> {
  const dialog = $<HTMLDialogElement>('notice-dialog');
  $('notice-text').textContent = text;
  if (events) renderLines($('w-events'), events, null);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(), { once: true });
    dialog.showModal();
  });
}

async function reportNotices(outcome: RunOutcome) {
  for (const notice of outcome.notices) {
    logMessage(notice.text, notice.kind === 'warning' ? 'warning' : 'notice', notice.events);
  }
  if (outcome.noticesDropped > 0) {
    logMessage(`${outcome.noticesDropped} more notices of this run are not listed.`, 'info');
  }
  if (settings.modalNotices) {
    for (const notice of outcome.notices as Notice[]) await showNotice(notice.text, notice.events);
    if (lastWindows) renderLines($('w-events'), lastWindows.eventManager, null);
  }
}

// --- the windows ------------------------------------------------------------------

// The lines of a window; with `before`, a line whose value changed is marked.
function renderLines(target: HTMLElement, lines: string[], before: string[] | null) {
  const fragment = document.createDocumentFragment();
  lines.forEach((line, i) => {
    if (i > 0) fragment.appendChild(document.createTextNode('\n'));
    const changed = before !== null && before.length === lines.length && before[i] !== line;
    if (changed) {
      const mark = document.createElement('mark');
      mark.className = 'changed';
      mark.textContent = line;
      fragment.appendChild(mark);
    } else {
      fragment.appendChild(document.createTextNode(line));
    }
  });
  target.replaceChildren(fragment);
}

// The Char Format text as the window shows it: CR LF breaks the line, a
// printable ASCII byte is itself, any other byte a dot.
function charFormatLines(bytes: string): string[] {
  if (bytes.length === 0) return [];
  const lines: string[] = [];
  let line = '';
  for (let i = 0; i < bytes.length; i += 1) {
    const code = bytes.charCodeAt(i);
    if (code === 13 && bytes.charCodeAt(i + 1) === 10) {
      lines.push(line);
      line = '';
      i += 1;
    } else if (code >= 0x20 && code <= 0x7e) line += bytes[i];
    else line += '.';
  }
  lines.push(line);
  return lines;
}

function showWindows(windows: Windows, highlight: boolean) {
  const before = highlight ? lastWindows : null;
  renderLines($('w-registers'), windows.registers, before?.registers ?? null);
  renderLines($('w-pipeline'), windows.pipelineRegisters, before?.pipelineRegisters ?? null);
  renderLines($('w-words'), windows.dataWords, before?.dataWords ?? null);
  renderLines($('w-chars'), charFormatLines(windows.charFormat), null);
  renderLines($('w-instructions'), windows.instructionMemory, null);
  renderLines($('w-events'), windows.eventManager, null);
  $('w-cycles').textContent = String(windows.cyclesExecuted);
  lastWindows = windows;
}

function showState(state: State, highlight: boolean) {
  lastState = state;
  showWindows(state.windows, highlight);
  const next = state.nextClockPeriod !== state.clockPeriod ? ` (next cycle: ${state.nextClockPeriod} ns)` : '';
  $('clock').textContent = `${state.timeNs} ns, clock period ${state.clockPeriod} ns${next}`;
  editor.showStages(state.loaded ? state.stageLines : []);
  showChart(state);
  showTimeline(state);
  $('statistics').textContent = state.loaded ? state.statistics : 'No program has been loaded yet.';
  if (state.datapathSvg !== null) $('datapath').innerHTML = state.datapathSvg;
  updateButtons();
}

function showChart(state: State) {
  const chart = $('chart');
  if (state.chartLength === 0) {
    chart.replaceChildren();
    $('chart-note').textContent = 'No cycle run yet.';
    return;
  }
  const first = state.chartFirst;
  const last = state.chartLength;
  $('chart-note').textContent =
    first > 1 ? `Cycles ${first} to ${last} of ${last} (the newest).` : `Cycles 1 to ${last}.`;
  const table = document.createElement('table');
  table.setAttribute('aria-label', 'Pipeline chart');
  const head = table.createTHead().insertRow();
  const corner = document.createElement('th');
  corner.textContent = 'Instruction';
  corner.scope = 'col';
  head.appendChild(corner);
  for (let k = first; k <= last; k += 1) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = String(k);
    head.appendChild(th);
  }
  const body = table.createTBody();
  for (const row of state.chartRows) {
    const tr = body.insertRow();
    const name = document.createElement('th');
    name.scope = 'row';
    name.textContent = row.bubble ? 'bubble' : `${row.address}: ${row.text}`;
    if (row.bubble) tr.className = 'bubble';
    tr.appendChild(name);
    const byCycle = new Map(row.cells.map((c) => [c.cycle, c]));
    for (let k = first; k <= last; k += 1) {
      const td = tr.insertCell();
      const cell = byCycle.get(k);
      if (cell) {
        td.textContent = cell.stage;
        td.className = `stage stage-${cell.stage}${cell.held ? ' held' : ''}`;
        if (cell.held) td.title = 'held (stall)';
      }
    }
  }
  chart.replaceChildren(table);
  chart.scrollLeft = chart.scrollWidth;
}

function showTimeline(state: State) {
  const target = $('timeline');
  if (state.criticalPaths.length === 0) {
    target.textContent = 'No cycle has ended yet.';
    return;
  }
  const list = document.createElement('ol');
  list.className = 'timeline';
  const widest = Math.max(...state.criticalPaths.map((p) => Math.max(p.settleNs, p.edge - p.start)), 1);
  for (const path of state.criticalPaths) {
    const item = document.createElement('li');
    const period = path.edge - path.start;
    const bars = document.createElement('div');
    bars.className = 'bars';
    bars.setAttribute('aria-hidden', 'true');
    const periodBar = document.createElement('span');
    periodBar.className = 'bar period';
    periodBar.style.width = `${(100 * period) / widest}%`;
    const settleBar = document.createElement('span');
    settleBar.className = `bar settle${path.settleNs > period ? ' late' : ''}`;
    settleBar.style.width = `${(100 * path.settleNs) / widest}%`;
    bars.append(periodBar, settleBar);
    const text = document.createElement('span');
    text.textContent =
      `cycle ${path.cycle} at ${path.start} ns: ${path.settleNs} ns` + (path.warning ? ' (warning)' : '') + `: ${path.chain}`;
    item.append(bars, text);
    list.appendChild(item);
  }
  target.replaceChildren(list);
}

// --- the editor and the program ------------------------------------------------

let fileName = '';
// This tab's entry among the recent programs; null while it shows a program
// that was not typed here (a link's, an example's, a file's) and not edited.
let stored: TabProgram | null = null;
let saveTimer = 0;
let savePending = false;
const editor: ProgramEditor = createEditor($('editor'), '', (userEdit) => {
  // A program that was not typed is stored from its first edit on.
  if (stored !== null || userEdit) {
    savePending = true;
    window.clearTimeout(saveTimer);
    saveTimer = window.setTimeout(saveNow, 300);
  }
  showBreakpoints();
  if (lastState?.loaded) void syncBreakpoints();
}, (edits) => {
  // The core maps the lines of the program loaded through these edits.
  worker?.postMessage({ id: nextId++, request: { op: 'lines', edits } } satisfies Envelope);
});

// Stores the editor's program now if it changed since it was last stored.
function saveNow() {
  window.clearTimeout(saveTimer);
  if (!savePending) return;
  savePending = false;
  const kept = storeProgram(stored, { name: fileName, text: editor.text(), breakpoints: editor.breakpointLines() });
  if (kept === null) setStatus("The browser's storage refused the program: save it to a file (Save) to keep it.");
  else stored = kept;
}

// Shows another program. What the editor held is stored first (when it was
// typed), so it stays among the recent programs. `entry`: the stored program
// shown; without it the new program is stored from its first edit.
function setProgram(text: string, name: string, entry: StoredProgram | null = null) {
  saveNow();
  fileName = name;
  $('file-name').textContent = name ? `— ${name}` : '';
  editor.setText(text);
  editor.markError(null);
  editor.setBreakpointLines(entry?.breakpoints ?? []);
  showBreakpoints();
  stored = entry ? { id: entry.id, stamp: entry.stamp } : null;
  if (entry) setTabProgram(stored);
}

function showBreakpoints() {
  const lines = editor.breakpointLines();
  $('breakpoint-list').textContent = lines.length ? lines.map((l) => l + 1).join(', ') : 'none';
}

async function syncBreakpoints() {
  await send({ op: 'breakpoints', lines: editor.breakpointLines() });
}

// --- commands --------------------------------------------------------------------

function updateButtons() {
  const loaded = lastState?.loaded ?? false;
  const off = busy || startFailed;
  for (const id of ['assemble', 'load', 'cycle', 'm-cycles', 'nanosecond', 'execute', 'parameters', 'step-ns', 'play', 'chart-json']) {
    ($(id) as HTMLButtonElement).disabled = off;
  }
  ($('back-cycle') as HTMLButtonElement).disabled = off || !loaded || !lastState?.canStepBack;
  ($('back-ns') as HTMLButtonElement).disabled = off || !loaded || !lastState?.canStepBack;
}

// Runs one command; the windows follow its reply.
async function command<T>(request: Request, highlight = true): Promise<T | null> {
  if (!(await ready)) return null;
  const reply = await send(request);
  if (reply.type !== 'reply') return null;
  if (!reply.ok) {
    await exclamation(`The command failed: ${reply.error}`);
    return null;
  }
  showState(reply.state, highlight);
  return reply.result as T;
}

function cyclesText(n: number) {
  return n === 1 ? '1 cycle' : `${n} cycles`;
}

async function afterRun(outcome: RunOutcome | null, long: boolean) {
  if (!outcome) return;
  if (outcome.refused) {
    await exclamation(outcome.refused);
    return;
  }
  await reportNotices(outcome);
  let text = '';
  if (outcome.cause === 'breakpoint') {
    text =
      outcome.pcLine !== undefined && outcome.pcLine >= 0
        ? `Stopped after ${cyclesText(outcome.ran)}: breakpoint on line ${outcome.pcLine + 1} (address ${outcome.pc}).`
        : `Stopped after ${cyclesText(outcome.ran)}: breakpoint at address ${outcome.pc}.`;
    if (outcome.pcLine !== undefined && outcome.pcLine >= 0) editor.goToLine(outcome.pcLine);
  } else if (outcome.cause === 'watch') {
    text = `Stopped after ${cyclesText(outcome.ran)}: ${outcome.description}.`;
  } else if (outcome.cause === 'cancelled') {
    text = `Stopped by Cancel after ${outcome.ran} of ${outcome.asked} cycles.`;
  } else if (long) {
    text = `Executed ${cyclesText(outcome.ran)}.`;
  }
  setStatus(text);
  if (text) logMessage(text, 'info');
}

// Runs one command at a time: a command asked for while another runs (Set
// parameters' OK during Play or Execute...) waits for it, in order.
const waitingForIdle: (() => void)[] = [];
async function withBusy(task: () => Promise<void>) {
  while (busy) await new Promise<void>((resolve) => waitingForIdle.push(resolve));
  busy = true;
  updateButtons();
  try {
    await task();
  } finally {
    busy = false;
    updateButtons();
    waitingForIdle.shift()?.();
  }
}

const normalise = (text: string) => text.replace(/\r\n/g, '\n');

// The program's bytes, as Save writes them and Assemble reads them.
const programBytes = () => bytesFromText(editor.text());

async function assemble() {
  await withBusy(async () => {
    editor.markError(null);
    const result = await command<AssembleOutcome>({ op: 'assemble', source: programBytes().bytes }, false);
    if (!result) return;
    // The listing goes at the end of the text, as the desktop program appends it.
    editor.append(normalise(result.listing));
    if (result.line > 0) {
      editor.markError(result.line - 1);
      for (const message of result.messages) logMessage(message, 'error');
      const text = `${result.messages.join(' ') || 'Error !!'} Line ${result.line} could not be assembled.`;
      setStatus(text);
      if (settings.modalNotices) for (const message of result.messages) await showNotice(message);
    } else {
      setStatus('Assembled.');
    }
  });
}

async function load() {
  await withBusy(async () => {
    await syncBreakpoints();
    const result = await command<LoadOutcome>({ op: 'load' }, false);
    if (!result) return;
    setStatus('');
    if (result.truncated) {
      await exclamation(
        `The program does not fit the memories: only ${result.wordsLoaded} of ${result.words} instruction words ` +
          `and ${result.bytesLoaded} of ${result.dataBytes} data bytes were loaded.`,
      );
    }
  });
}

async function runCycles(count: number, long: boolean) {
  playing = false; // another command pauses Play
  await withBusy(async () => {
    if (long) startProgress(count);
    try {
      await afterRun(await command<RunOutcome>({ op: 'cycles', count, long }), long);
    } finally {
      if (long) stopProgress();
    }
  });
}

async function nanosecondOfClock() {
  playing = false; // another command pauses Play
  await withBusy(async () => {
    await afterRun(await command<RunOutcome>({ op: 'nanosecond-of-clock' }), false);
  });
}

async function stepNanosecond(): Promise<boolean> {
  let ok = false;
  await withBusy(async () => {
    const outcome = await command<RunOutcome>({ op: 'step-nanosecond' });
    if (outcome && lastState) renderLines($('w-events'), lastState.pendingEvents, null);
    await afterRun(outcome, false);
    ok = outcome !== null && !outcome.refused && outcome.cause === 'none';
  });
  return ok;
}

async function stepBack(nanosecond: boolean) {
  playing = false; // another command pauses Play
  await withBusy(async () => {
    const done = await command<boolean>({ op: nanosecond ? 'back-nanosecond' : 'back-cycle' });
    if (!done || !lastState) {
      setStatus('Nothing to step back to.');
      return;
    }
    const s = lastState;
    setStatus(
      s.phase === 0
        ? `Stepped back to the end of cycle ${s.cycle} (${s.timeNs} ns).`
        : `Stepped back to ${s.timeNs} ns, ${s.phase} ns into cycle ${s.cycle + 1}.`,
    );
  });
}

// --- progress of a long run ---------------------------------------------------------

function startProgress(total: number) {
  $('progress').hidden = false;
  $('progress-text').textContent = `Executing ${total} cycles...`;
  const bar = $<HTMLProgressElement>('progress-bar');
  bar.max = total;
  bar.value = 0;
  progressOf = (done, all) => {
    bar.value = done;
    $('progress-text').textContent = `Executing cycle ${done} of ${all}...`;
  };
  $('cancel').focus();
}

function stopProgress() {
  progressOf = null;
  $('progress').hidden = true;
}

// --- dialogs ------------------------------------------------------------------------

// As the desktop dialogs read a field: digits only, at most 10, up to 2^32-1.
function parseUnsigned(text: string): number | null {
  const digits = text.trim();
  if (!/^[0-9]{1,10}$/.test(digits)) return null;
  const value = Number(digits);
  return value > 0xffffffff ? null : value;
}

function checkField(input: HTMLInputElement, low: number, high: number, error: HTMLElement): number | null {
  const value = parseUnsigned(input.value);
  let message = '';
  if (value === null) message = 'Please enter a positive integer.';
  else if (value < low || value > high) message = `Please enter an integer between ${low} and ${high}.`;
  if (message) {
    error.textContent = message;
    input.focus();
    input.select();
    return null;
  }
  return value;
}

const MAX_EXECUTE = 1000000;

function openParameters() {
  const dialog = $<HTMLDialogElement>('parameters-dialog');
  $<HTMLInputElement>('p-mcycles').value = String(settings.mCycles);
  $<HTMLInputElement>('p-ns').value = String(lastState?.nextClockPeriod ?? settings.nsPerCycle);
  $<HTMLInputElement>('p-limit').value = String(settings.runLimit);
  $('parameters-error').textContent = '';
  dialog.showModal();
  $<HTMLInputElement>('p-mcycles').select();
}

async function acceptParameters(event: Event) {
  event.preventDefault();
  const error = $('parameters-error');
  const m = checkField($<HTMLInputElement>('p-mcycles'), 0, 100, error);
  if (m === null) return;
  const ns = checkField($<HTMLInputElement>('p-ns'), 1, 100, error);
  if (ns === null) return;
  const limit = checkField($<HTMLInputElement>('p-limit'), 1, MAX_EXECUTE, error);
  if (limit === null) return;
  $<HTMLDialogElement>('parameters-dialog').close();
  settings.mCycles = m;
  settings.nsPerCycle = ns;
  settings.runLimit = limit;
  saveSettings(settings);
  await withBusy(async () => {
    await command<boolean>({ op: 'clock', ns }, false);
  });
}

function openExecute() {
  $<HTMLInputElement>('e-cycles').value = String(settings.executeCycles);
  $('execute-error').textContent = '';
  $<HTMLDialogElement>('execute-dialog').showModal();
  $<HTMLInputElement>('e-cycles').select();
}

async function acceptExecute(event: Event) {
  event.preventDefault();
  const cycles = checkField($<HTMLInputElement>('e-cycles'), 1, MAX_EXECUTE, $('execute-error'));
  if (cycles === null) return;
  $<HTMLDialogElement>('execute-dialog').close();
  settings.executeCycles = cycles;
  saveSettings(settings);
  await runCycles(cycles, true);
}

// --- files and links ------------------------------------------------------------------

function download(name: string, content: string | Uint8Array, type: string) {
  const url = URL.createObjectURL(new Blob([content as BlobPart], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The address of the page without a fragment.
const pageAddress = () => location.href.split('#')[0];

// Takes the link out of the address bar, so that a reload shows the tab's
// own program and not the link's again.
function clearFragment() {
  if (location.hash) history.replaceState(null, '', pageAddress());
}

async function copyLink() {
  const { bytes } = programBytes();
  if (bytes.length > MAX_PROGRAM_BYTES) {
    await exclamation(
      `No link was made: the program has ${bytes.length} bytes, more than the ${MAX_PROGRAM_BYTES} that a link can carry. Save it to a file instead.`,
    );
    return;
  }
  const url = pageAddress() + (await shareFragment(editor.text()));
  if (url.length > MAX_LINK_CHARACTERS) {
    await exclamation(
      `No link was made: it would be ${url.length} characters long, and browsers open a blank page for links longer than about ${MAX_LINK_CHARACTERS}. Save the program to a file instead.`,
    );
    return;
  }
  const long =
    url.length > LONG_LINK_CHARACTERS
      ? ` It is ${url.length} characters long: some browsers, mail and chat programs cut links longer than ${LONG_LINK_CHARACTERS} characters, so a file (Save) is safer.`
      : '';
  clearFragment();
  try {
    await navigator.clipboard.writeText(url);
    setStatus(`The link to this program is in the clipboard.${long}`);
  } catch {
    // Shown to copy by hand.
    $<HTMLTextAreaElement>('link-text').value = url;
    $('link-note').textContent = `The clipboard refused the link; copy it from here.${long}`;
    $<HTMLDialogElement>('link-dialog').showModal();
    $<HTMLTextAreaElement>('link-text').select();
    setStatus(`The clipboard refused the link.${long}`);
  }
  if (long) logMessage(long.trim(), 'warning');
}

// Opens the program of a "#code=" link in the address bar, if there is one.
// It is not stored until it is edited, and the program the tab showed before
// stays among the recent programs.
async function openFromFragment(): Promise<boolean> {
  if (!location.hash.startsWith('#code=')) return false;
  const fragment = location.hash;
  clearFragment();
  try {
    const source = await sourceFromFragment(fragment);
    if (source === null) return false;
    setProgram(source, 'from a link');
    setStatus('The program of the link is in the editor; your own programs are under Recent programs.');
    return true;
  } catch (error) {
    await exclamation(error instanceof Error ? error.message : String(error));
    return false;
  }
}

// --- recent programs -------------------------------------------------------------------

function firstLine(text: string): string {
  const line = text.split('\n').find((l) => l.trim() !== '') ?? '';
  return line.trim().slice(0, 60) || '(empty)';
}

function openRecent() {
  saveNow();
  const list = $('recent-list');
  list.replaceChildren();
  const programs = recentPrograms();
  $('recent-none').hidden = programs.length > 0;
  for (const program of programs) {
    const item = document.createElement('li');
    const restore = document.createElement('button');
    restore.type = 'button';
    const when = new Date(program.time).toLocaleString();
    const lines = program.text.split('\n').length;
    restore.textContent = `${when} — ${program.name || 'untitled'} — ${firstLine(program.text)} (${lines} lines)`;
    if (program.id === stored?.id) restore.setAttribute('aria-current', 'true');
    restore.addEventListener('click', () => {
      $<HTMLDialogElement>('recent-dialog').close();
      setProgram(program.text, program.name, program);
      setStatus(`Restored the program of ${when}.`);
    });
    item.appendChild(restore);
    list.appendChild(item);
  }
  $<HTMLDialogElement>('recent-dialog').showModal();
}

// --- views ---------------------------------------------------------------------------------

const TABS = ['chart', 'timeline', 'datapath', 'statistics', 'debug', 'log'];
let playing = false;

function selectTab(name: string, focus = false) {
  for (const tab of TABS) {
    const button = $(`tab-${tab}`);
    const on = tab === name;
    button.setAttribute('aria-selected', String(on));
    button.tabIndex = on ? 0 : -1;
    $(`view-${tab}`).hidden = !on;
    if (on && focus) button.focus();
  }
  if (name === 'log') $('tab-log').dataset.unread = '';
  settings.view = name;
  saveSettings(settings);
  // Play steps the datapath that is shown: leaving it pauses Play.
  if (name !== 'datapath') playing = false;
  // Only the picture changes: the windows keep the last command's marks.
  void send({ op: 'datapath', on: name === 'datapath' }).then((reply) => {
    if (reply.type === 'reply' && reply.ok && reply.state.datapathSvg !== null) {
      $('datapath').innerHTML = reply.state.datapathSvg;
    }
  });
}

async function play() {
  playing = !playing;
  $('play').setAttribute('aria-pressed', String(playing));
  $('play').textContent = playing ? 'Pause' : 'Play';
  while (playing) {
    if (!(await stepNanosecond())) break;
    await new Promise((resolve) => setTimeout(resolve, 400));
  }
  playing = false;
  $('play').setAttribute('aria-pressed', 'false');
  $('play').textContent = 'Play';
}

function applyTheme() {
  document.documentElement.dataset.theme = settings.theme;
  $('theme').setAttribute('aria-pressed', String(settings.theme === 'dark'));
}

// --- wiring ----------------------------------------------------------------------------------

function wire() {
  const select = $<HTMLSelectElement>('example');
  for (const name of Object.keys(EXAMPLES)) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name;
    select.appendChild(option);
  }
  select.addEventListener('change', () => {
    if (select.value) setProgram(EXAMPLES[select.value], select.value);
    select.value = '';
  });
  $('open-file').addEventListener('click', () => $('file-input').click());
  $<HTMLInputElement>('file-input').addEventListener('change', async (event) => {
    const input = event.target as HTMLInputElement;
    const file = input.files?.[0];
    if (!file) return;
    if (file.size > MAX_PROGRAM_BYTES) {
      await exclamation(`${file.name}: file too large (more than ${MAX_PROGRAM_BYTES} bytes)`);
    } else {
      // Each byte as the character of its code: what is saved is what was read.
      setProgram(textFromBytes(new Uint8Array(await file.arrayBuffer())), file.name);
    }
    input.value = '';
  });
  $('save').addEventListener('click', () => {
    const { bytes, withoutByte } = programBytes();
    download(fileName && fileName.endsWith('.s') ? fileName : 'program.s', bytes, 'text/plain');
    if (withoutByte.length > 0) setStatus(`Saved with ${withoutByte.join(' ')} as ?: a program holds bytes, and these characters have none.`);
  });
  $('copy-link').addEventListener('click', () => void copyLink());
  $('recent').addEventListener('click', openRecent);
  $('recent-close').addEventListener('click', () => $<HTMLDialogElement>('recent-dialog').close());
  $('link-close').addEventListener('click', () => $<HTMLDialogElement>('link-dialog').close());
  // Typing of the last 300 ms is stored before the tab goes away or hides.
  window.addEventListener('pagehide', saveNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveNow();
  });

  $('assemble').addEventListener('click', () => void assemble());
  $('load').addEventListener('click', () => void load());
  $('cycle').addEventListener('click', () => void runCycles(1, false));
  $('m-cycles').addEventListener('click', () => void runCycles(settings.mCycles, false));
  $('nanosecond').addEventListener('click', () => void nanosecondOfClock());
  $('execute').addEventListener('click', openExecute);
  $('back-cycle').addEventListener('click', () => void stepBack(false));
  $('back-ns').addEventListener('click', () => void stepBack(true));
  $('parameters').addEventListener('click', openParameters);
  $('parameters-form').addEventListener('submit', (e) => void acceptParameters(e));
  $('parameters-cancel').addEventListener('click', () => $<HTMLDialogElement>('parameters-dialog').close());
  $('execute-form').addEventListener('submit', (e) => void acceptExecute(e));
  $('execute-cancel').addEventListener('click', () => $<HTMLDialogElement>('execute-dialog').close());
  $('cancel').addEventListener('click', () => {
    worker?.postMessage({ id: 0, cancel: true } satisfies Envelope);
    $('progress-text').textContent = 'Cancelling...';
  });

  const format = $<HTMLSelectElement>('format');
  format.value = String(settings.format);
  format.addEventListener('change', async () => {
    settings.format = Number(format.value);
    saveSettings(settings);
    await command({ op: 'format', format: settings.format }, false);
  });
  const modal = $<HTMLInputElement>('modal-notices');
  modal.checked = settings.modalNotices;
  modal.addEventListener('change', () => {
    settings.modalNotices = modal.checked;
    saveSettings(settings);
  });
  $('theme').addEventListener('click', () => {
    settings.theme = settings.theme === 'dark' ? 'light' : 'dark';
    saveSettings(settings);
    applyTheme();
  });

  for (const tab of TABS) $(`tab-${tab}`).addEventListener('click', () => selectTab(tab));
  $('tabs').addEventListener('keydown', (event) => {
    const index = TABS.indexOf(settings.view);
    let next = -1;
    if (event.key === 'ArrowRight') next = (index + 1) % TABS.length;
    else if (event.key === 'ArrowLeft') next = (index + TABS.length - 1) % TABS.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = TABS.length - 1;
    if (next >= 0) {
      event.preventDefault();
      selectTab(TABS[next], true);
    }
  });

  $('chart-json').addEventListener('click', async () => {
    const reply = await send({ op: 'chart-json', first: 1, last: lastState?.chartLength ?? 0 });
    if (reply.type === 'reply' && reply.ok) download('pipeline-chart.json', JSON.stringify(reply.result, null, 2) + '\n', 'application/json');
  });
  $('step-ns').addEventListener('click', () => void stepNanosecond());
  $('play').addEventListener('click', () => void play());
  $('zoom').addEventListener('click', () => {
    const actual = $('datapath').classList.toggle('actual-size');
    $('zoom').setAttribute('aria-pressed', String(actual));
  });
  $('clear-log').addEventListener('click', () => $('log').replaceChildren());

  $('watch-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const input = $<HTMLInputElement>('watch-spec');
    const spec = input.value.trim();
    if (!spec) return;
    const reason = await command<string>({ op: 'watch', spec }, false);
    if (reason) {
      await exclamation(reason);
      return;
    }
    const item = document.createElement('li');
    item.textContent = spec;
    $('watch-list').appendChild(item);
    input.value = '';
  });
  $('clear-watches').addEventListener('click', async () => {
    await command({ op: 'clear-watches' }, false);
    $('watch-list').replaceChildren();
  });

  // Alt+letter runs the commands from anywhere, the editor included.
  document.addEventListener('keydown', (event) => {
    if (!event.altKey || event.ctrlKey || event.metaKey) return;
    const ids: Record<string, string> = { a: 'assemble', l: 'load', c: 'cycle', m: 'm-cycles', n: 'nanosecond', b: 'back-cycle' };
    const id = ids[event.key.toLowerCase()];
    if (!id) return;
    event.preventDefault();
    const button = $<HTMLButtonElement>(id);
    if (!button.disabled) button.click();
  });
  window.addEventListener('hashchange', () => void openFromFragment());
}

async function start() {
  applyTheme();
  wire();
  startWorker();
  if (!(await openFromFragment())) {
    // This tab's program after a reload; in a new tab the newest program.
    const programs = recentPrograms();
    const mine = tabProgram();
    const entry = programs.find((p) => p.id === mine?.id) ?? programs[0];
    if (entry) setProgram(entry.text, entry.name, entry);
    else setProgram(EXAMPLES['forwarding.s'], 'forwarding.s');
  }
  selectTab(TABS.includes(settings.view) ? settings.view : 'chart');
  if (await ready) {
    await command({ op: 'format', format: settings.format }, false);
    if (settings.nsPerCycle !== 5) await command({ op: 'clock', ns: settings.nsPerCycle }, false);
    document.body.dataset.ready = 'true';
    performance.mark('velatrix-ready'); // the time to first interaction (scripts/web-bench.sh)
  }
}

void start();

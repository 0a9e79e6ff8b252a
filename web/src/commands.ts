// The commands: each goes to the worker one at a time, and the windows follow
// its reply; the run commands, their dialogs and the progress of a long run,
// Play, and the view tabs.

import { onProgress, ready, send } from './client';
import { download, programBytes } from './files';
import type { AssembleOutcome, LoadOutcome, Request, RunOutcome, State } from './protocol';
import {
  exclamation,
  logMessage,
  renderLines,
  reportNotices,
  setNarration,
  setStatus,
  followChart,
  showChart,
  showMoment,
  showNotice,
  showTimeline,
  showMachine,
  showWindows,
} from './render';
import { $, editor, machineChoice, settings } from './shared';
import { saveSettings } from './storage';

// One message for any failure to start the simulator; every command is
// disabled, since none of them could run.
let startFailed = false;

export function coreFailed(detail: string) {
  if (startFailed) return;
  startFailed = true;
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

let busy = false;
let lastState: State | null = null;

function showState(state: State, highlight: boolean) {
  lastState = state;
  showWindows(state.windows, highlight);
  const next = state.nextClockPeriod !== state.clockPeriod ? ` (next cycle: ${state.nextClockPeriod} ns)` : '';
  $('clock').textContent = `${state.timeNs} ns, clock period ${state.clockPeriod} ns${next}`;
  editor.showStages(state.loaded ? state.stageLines : []);
  showChart(state);
  showMoment(state);
  showTimeline(state);
  $('statistics').textContent = state.loaded ? state.statistics : 'No program has been loaded yet.';
  if (state.datapathSvg !== null) $('datapath').innerHTML = state.datapathSvg;
  showMachine(state.machine);
  showCaches(state.caches);
  machineChoice.name = state.machine.chosen;
  machineChoice.delays = state.machine.delays;
  updateButtons();
}


export async function syncBreakpoints() {
  await send({ op: 'breakpoints', lines: editor.breakpointLines() });
}

export function updateButtons() {
  const loaded = lastState?.loaded ?? false;
  const off = busy || startFailed;
  for (const id of ['assemble', 'load', 'cycle', 'm-cycles', 'nanosecond', 'execute', 'run-to-breakpoint', 'parameters', 'step-ns', 'play', 'chart-json', 'machine', 'apply-delays', 'reset-delays', 'compare', 'apply-caches']) {
    ($(id) as HTMLButtonElement).disabled = off;
  }
  ($('back-cycle') as HTMLButtonElement).disabled = off || !loaded || !lastState?.canStepBack;
  ($('back-ns') as HTMLButtonElement).disabled = off || !loaded || !lastState?.canStepBack;
}

// Runs one command; the windows follow its reply.
export async function command<T>(request: Request, highlight = true): Promise<T | null> {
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
  if (outcome.narration) setNarration(outcome.narration);
  await reportNotices(outcome);
  // The core's sentence for an early stop, the same as the desktop's.
  let text = outcome.sentence ?? '';
  if (outcome.cause === 'breakpoint') {
    if (outcome.pcLine !== undefined && outcome.pcLine >= 0) editor.goToLine(outcome.pcLine);
  } else if (!text && long) {
    text = `Executed ${cyclesText(outcome.ran)}.`;
  }
  setStatus(text);
  if (text) logMessage(text, 'info');
}

// Runs one command at a time: a command asked for while another runs (Set
// parameters' OK during Play or Execute...) waits for it, in order.
const waitingForIdle: (() => void)[] = [];

export async function withBusy(task: () => Promise<void>) {
  while (busy) await new Promise<void>((resolve) => waitingForIdle.push(resolve));
  busy = true;
  updateButtons();
  setStatus(''); // what the last command said is stale now
  setNarration('');
  try {
    await task();
  } finally {
    busy = false;
    updateButtons();
    waitingForIdle.shift()?.();
  }
}

const normalise = (text: string) => text.replace(/\r\n/g, '\n');

// Asks before Assemble replaces the listing an earlier one appended.
function confirmReplaceListing(): Promise<boolean> {
  const dialog = $<HTMLDialogElement>('listing-dialog');
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'replace'), { once: true });
    dialog.returnValue = '';
    dialog.showModal();
  });
}

let assembled = false; // the last Assemble succeeded

export async function assemble() {
  await withBusy(async () => {
    editor.markError(null);
    const source = programBytes().bytes;
    const listingAt = await command<number>({ op: 'appended-listing', source }, false);
    if (listingAt === null) return;
    if (listingAt >= 0 && !(await confirmReplaceListing())) {
      setStatus('Not assembled: the listing at the end of the text is as it was.');
      return;
    }
    const result = await command<AssembleOutcome>({ op: 'assemble', source }, false);
    if (!result) return;
    assembled = result.line === 0;
    // The listing goes at the end of the text, as the desktop program appends
    // it, in place of the one an earlier Assemble appended.
    if (listingAt >= 0) editor.replaceFrom(listingAt, normalise(result.listing));
    else editor.append(normalise(result.listing));
    for (const warning of result.warnings) logMessage(warning, 'warning');
    if (result.line > 0) {
      editor.markError(result.line - 1);
      for (const message of result.messages) logMessage(message, 'error');
      if (result.reason) logMessage(`Line ${result.line}: ${result.reason}`, 'error');
      setStatus(`${result.messages.join(' ') || 'Error !!'} ${result.status}`);
      if (settings.modalNotices) for (const message of result.messages) await showNotice(message);
    } else {
      setStatus(
        listingAt >= 0 ? `${result.status} The listing at the end of the text is the new one.` : result.status,
      );
    }
  });
}

const NOTHING_LOADED = 'Nothing is loaded yet: press Assemble, then Load program.';
const NOTHING_ASSEMBLED = 'Nothing is assembled yet: press Assemble first, and mend any line it marks.';

// A run command with no program loaded says so instead of running.
function nothingLoaded(): boolean {
  if (isLoaded()) return false;
  setStatus(NOTHING_LOADED);
  return true;
}

export async function load() {
  await withBusy(async () => {
    if (!assembled) {
      setStatus(NOTHING_ASSEMBLED);
      return;
    }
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

export async function runCycles(count: number, long: boolean) {
  await run({ op: 'cycles', count, long }, long ? `Executing ${count} cycles...` : '', count);
}

// Run to Breakpoint: to a breakpoint or a watch, or for the run limit of Set
// parameters, as the desktop program's.
export async function runToBreakpoint() {
  const limit = settings.runLimit;
  const anyBreakpoint = editor.breakpointLines().length > 0;
  await run({ op: 'run-to-breakpoint', limit, anyBreakpoint }, `Running to a breakpoint (at most ${limit} cycles)...`, limit);
}

// A run with its progress (`first` its text; empty: a short run, none).
async function run(request: Request, first: string, count: number) {
  playing = false; // another command pauses Play
  if (nothingLoaded()) return;
  const long = first !== '';
  // A long run moves the focus to Cancel; after it the focus goes back
  // (to Execute… when it was nowhere in particular).
  const focused = document.activeElement;
  await withBusy(async () => {
    if (long) startProgress(count, first);
    try {
      await afterRun(await command<RunOutcome>(request), long);
    } finally {
      if (long) stopProgress();
    }
  });
  if (long) (focused instanceof HTMLElement && focused !== document.body ? focused : $('execute')).focus();
}

export async function nanosecondOfClock() {
  playing = false; // another command pauses Play
  if (nothingLoaded()) return;
  await withBusy(async () => {
    await afterRun(await command<RunOutcome>({ op: 'nanosecond-of-clock' }), false);
  });
}

export async function stepNanosecond(): Promise<boolean> {
  if (nothingLoaded()) return false;
  let ok = false;
  await withBusy(async () => {
    const outcome = await command<RunOutcome>({ op: 'step-nanosecond' });
    if (outcome && lastState) renderLines($('w-events'), lastState.pendingEvents, null);
    await afterRun(outcome, false);
    ok = outcome !== null && !outcome.refused && outcome.cause === 'none';
  });
  return ok;
}

export async function stepBack(nanosecond: boolean) {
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

function startProgress(total: number, first: string) {
  $('progress').hidden = false;
  $('progress-text').textContent = first;
  const bar = $<HTMLProgressElement>('progress-bar');
  bar.max = total;
  bar.value = 0;
  onProgress((done, all) => {
    bar.value = done;
    $('progress-text').textContent = `Executing cycle ${done} of ${all}...`;
  });
  $('cancel').focus();
}

function stopProgress() {
  onProgress(null);
  $('progress').hidden = true;
}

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

export function openParameters() {
  const dialog = $<HTMLDialogElement>('parameters-dialog');
  $<HTMLInputElement>('p-mcycles').value = String(settings.mCycles);
  $<HTMLInputElement>('p-ns').value = String(lastState?.nextClockPeriod ?? settings.nsPerCycle);
  $<HTMLInputElement>('p-limit').value = String(settings.runLimit);
  $('parameters-error').textContent = '';
  dialog.showModal();
  $<HTMLInputElement>('p-mcycles').select();
}

export async function acceptParameters(event: Event) {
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

export function openExecute() {
  if (nothingLoaded()) return;
  $<HTMLInputElement>('e-cycles').value = String(settings.executeCycles);
  $('execute-error').textContent = '';
  $<HTMLDialogElement>('execute-dialog').showModal();
  $<HTMLInputElement>('e-cycles').select();
}

export async function acceptExecute(event: Event) {
  event.preventDefault();
  const cycles = checkField($<HTMLInputElement>('e-cycles'), 1, MAX_EXECUTE, $('execute-error'));
  if (cycles === null) return;
  $<HTMLDialogElement>('execute-dialog').close();
  settings.executeCycles = cycles;
  saveSettings(settings);
  await runCycles(cycles, true);
}

export const TABS = ['chart', 'timeline', 'datapath', 'statistics', 'debug', 'machines', 'log'];

let playing = false;

export function selectTab(name: string, focus = false) {
  for (const tab of TABS) {
    const button = $(`tab-${tab}`);
    const on = tab === name;
    button.setAttribute('aria-selected', String(on));
    button.tabIndex = on ? 0 : -1;
    $(`view-${tab}`).hidden = !on;
    if (on && focus) button.focus();
  }
  if (name === 'chart') followChart(); // what was drawn while it was hidden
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

export async function play() {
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

// Export chart as JSON: the chart of velatrix-cli run --json --pipeline.
export async function exportChartJson() {
  const reply = await send({ op: 'chart-json', first: 1, last: lastState?.chartLength ?? 0 });
  if (reply.type === 'reply' && reply.ok) {
    download('pipeline-chart.json', JSON.stringify(reply.result, null, 2) + '\n', 'application/json');
  }
}

// Add watch: refused with the core's reason, else listed.
export async function addWatch(event: Event) {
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
}

export async function clearWatches() {
  await command({ op: 'clear-watches' }, false);
  $('watch-list').replaceChildren();
}

export const isLoaded = () => lastState?.loaded ?? false;

// The Cache view: the core's text, with the block the last access touched
// coloured as well as lettered ("<- HIT", "<- MISS"), so that colour is never
// the only sign.
function showCaches(text: string) {
  const view = $('cache-view');
  if (!text) {
    view.textContent = 'This machine has no caches (the Caches fields above add them for the next Load).';
    return;
  }
  view.replaceChildren(
    ...text.split('\n').flatMap((line, i) => {
      const hit = line.includes('<- HIT');
      const miss = line.includes('<- MISS');
      const parts: (string | HTMLElement)[] = i > 0 ? ['\n'] : [];
      if (hit || miss) {
        const mark = document.createElement('mark');
        mark.className = hit ? 'cache-hit' : 'cache-miss';
        mark.textContent = line;
        parts.push(mark);
      } else {
        parts.push(line);
      }
      return parts;
    }),
  );
}

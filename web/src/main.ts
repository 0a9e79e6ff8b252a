// The page: the editor, the six tool windows, the views and the commands. It
// holds no simulator state of its own: every command goes to the worker
// (worker.ts), which answers with what the windows show now. The parts:
// client.ts (the worker), commands.ts, render.ts (the windows and views),
// files.ts (the program, files and links); here they are wired together.

import { cancelRun, ready, sendLineEdits, startWorker } from './client';
import {
  acceptExecute,
  acceptParameters,
  addWatch,
  assemble,
  clearWatches,
  command,
  coreFailed,
  exportChartJson,
  isLoaded,
  load,
  nanosecondOfClock,
  openExecute,
  openParameters,
  play,
  runCycles,
  runToBreakpoint,
  selectTab,
  stepBack,
  stepNanosecond,
  syncBreakpoints,
  TABS,
} from './commands';
import { EXAMPLES } from './examples';
import { copyLink, openChosenFile, openFromFragment, openRecent, programEdited, save, saveNow, setProgram } from './files';
import { chooseFromLink, restoreMachine, startMachines, wireMachines } from './machines';
import { showBreakpoints, watchChartScrolling } from './render';
import { $, editorHooks, linkHooks, machineHooks, settings } from './shared';
import { recentPrograms, saveSettings, tabProgram, type StoredProgram } from './storage';

editorHooks.changed = (userEdit, replacedAll) => {
  programEdited(userEdit, replacedAll);
  showBreakpoints();
  if (isLoaded()) void syncBreakpoints();
};
// The core maps the lines of the program loaded through the edits.
editorHooks.lines = sendLineEdits;
linkHooks.machine = chooseFromLink;
machineHooks.restore = restoreMachine;

function applyTheme() {
  document.documentElement.dataset.theme = settings.theme;
  $('theme').setAttribute('aria-pressed', String(settings.theme === 'dark'));
}


// The Datapath view over the whole window (Escape or the button again ends it).
function fullDatapath(on: boolean) {
  document.body.classList.toggle('datapath-full', on);
  $('full-datapath').setAttribute('aria-pressed', String(on));
  $('full-datapath').textContent = on ? 'Exit full window' : 'Full window';
  if (on) $('full-datapath').focus();
}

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
  $<HTMLInputElement>('file-input').addEventListener('change', (event) => void openChosenFile(event.target as HTMLInputElement));
  $('save').addEventListener('click', save);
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
  $('run-to-breakpoint').addEventListener('click', () => void runToBreakpoint());
  $('back-cycle').addEventListener('click', () => void stepBack(false));
  $('back-ns').addEventListener('click', () => void stepBack(true));
  $('parameters').addEventListener('click', openParameters);
  $('parameters-form').addEventListener('submit', (e) => void acceptParameters(e));
  $('parameters-cancel').addEventListener('click', () => $<HTMLDialogElement>('parameters-dialog').close());
  $('execute-form').addEventListener('submit', (e) => void acceptExecute(e));
  $('execute-cancel').addEventListener('click', () => $<HTMLDialogElement>('execute-dialog').close());
  $('cancel').addEventListener('click', () => {
    cancelRun();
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

  $('chart-json').addEventListener('click', () => void exportChartJson());
  $('step-ns').addEventListener('click', () => void stepNanosecond());
  $('play').addEventListener('click', () => void play());
  $('full-datapath').addEventListener('click', () => fullDatapath(!document.body.classList.contains('datapath-full')));
  $('help').addEventListener('click', () => $<HTMLDialogElement>('help-dialog').showModal());
  $('help-close').addEventListener('click', () => $<HTMLDialogElement>('help-dialog').close());
  $('listing-cancel').addEventListener('click', () => $<HTMLDialogElement>('listing-dialog').close('cancel'));
  $('zoom').addEventListener('click', () => {
    const actual = $('datapath').classList.toggle('actual-size');
    $('zoom').setAttribute('aria-pressed', String(actual));
  });
  $('clear-log').addEventListener('click', () => $('log').replaceChildren());

  $('watch-form').addEventListener('submit', (event) => void addWatch(event));
  $('clear-watches').addEventListener('click', () => void clearWatches());

  // Alt+letter runs the commands from anywhere, the editor included, but
  // not from behind an open dialog.
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !$('progress').hidden) {
      event.preventDefault();
      $('cancel').click(); // Escape cancels a long run
      return;
    }
    if (event.key === 'Escape' && document.body.classList.contains('datapath-full')) {
      event.preventDefault();
      fullDatapath(false);
      return;
    }
    if (!event.altKey || event.ctrlKey || event.metaKey) return;
    if (document.querySelector('dialog[open]')) return;
    const letter = /^Key([A-Z])$/.exec(event.code)?.[1].toLowerCase() ?? event.key.toLowerCase();
    const ids: Record<string, string> = event.shiftKey
      ? { b: 'back-ns' }
      : { a: 'assemble', l: 'load', c: 'cycle', m: 'm-cycles', n: 'nanosecond', e: 'execute', r: 'run-to-breakpoint', b: 'back-cycle', h: 'help' };
    const id = ids[letter];
    if (!id) return;
    event.preventDefault();
    const button = $<HTMLButtonElement>(id);
    if (!button.disabled) button.click();
  });
  window.addEventListener('hashchange', () => void openFromFragment());
  wireMachines();
}


async function start() {
  applyTheme();
  wire();
  startWorker(coreFailed);
  // A link's program comes with the link's machine; a stored program with
  // the machine stored with it, taken up before the first Load.
  let restore: StoredProgram | null = null;
  if (!(await openFromFragment())) {
    // This tab's program after a reload; in a new tab the newest program.
    const programs = recentPrograms();
    const mine = tabProgram();
    const entry = programs.find((p) => p.id === mine?.id) ?? programs[0];
    if (entry) setProgram(entry.text, entry.name, entry);
    else setProgram(EXAMPLES['forwarding.s'], 'forwarding.s');
    restore = entry ?? null;
  }
  watchChartScrolling();
  selectTab(TABS.includes(settings.view) ? settings.view : 'chart');
  if (await ready) {
    await command({ op: 'format', format: settings.format }, false);
    if (settings.nsPerCycle !== 5) await command({ op: 'clock', ns: settings.nsPerCycle }, false);
    await startMachines();
    if (restore) await restoreMachine(restore);
    document.body.dataset.ready = 'true';
    performance.mark('velatrix-ready'); // the time to first interaction (scripts/web-bench.sh)
  }
}


void start();


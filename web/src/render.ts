// Rendering: the status line, the log and the notices, the six windows, the
// pipeline chart and the timeline, drawn from what the worker answers.

import type { MachineState, Notice, RunOutcome, State, Windows } from './protocol';
import { $, editor, settings } from './shared';

let lastWindows: Windows | null = null;

export function setStatus(text: string) {
  $('status').textContent = text;
}

// The live region a screen reader reads after a run: the core's narration.
export function setNarration(text: string) {
  $('narration').textContent = text;
}

const MAX_LOG = 500;

export function logMessage(text: string, kind: 'notice' | 'warning' | 'error' | 'info', events?: string[]) {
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
    list.setAttribute('role', 'group');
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
export async function exclamation(text: string) {
  logMessage(text, 'error');
  setStatus(text);
  if (settings.modalNotices) await showNotice(text);
}

export function showNotice(text: string, events?: string[]): Promise<void> {
  const dialog = $<HTMLDialogElement>('notice-dialog');
  $('notice-text').textContent = text;
  if (events) renderLines($('w-events'), events, null);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(), { once: true });
    dialog.showModal();
  });
}

export async function reportNotices(outcome: RunOutcome) {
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

// The lines of a window; with `before`, a line whose value changed is marked.
export function renderLines(target: HTMLElement, lines: string[], before: string[] | null) {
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

export function showWindows(windows: Windows, highlight: boolean) {
  const before = highlight ? lastWindows : null;
  renderLines($('w-registers'), windows.registers, before?.registers ?? null);
  renderLines($('w-pipeline'), windows.pipelineRegisters, before?.pipelineRegisters ?? null);
  renderLines($('w-words'), windows.dataWords, before?.dataWords ?? null);
  renderLines($('w-chars'), windows.charFormatLines, null);
  renderLines($('w-instructions'), windows.instructionMemory, null);
  renderLines($('w-events'), windows.eventManager, null);
  $('w-cycles').textContent = String(windows.cyclesExecuted);
  lastWindows = windows;
}

// The moment every view of the stages shows, named as the core names it:
// above the editor (its badges) and in the Pipeline Registers window, one
// caption a stage, as the desktop program's captions.
export function showMoment(state: State) {
  const caption = $('stage-moment');
  caption.textContent = state.moment;
  caption.hidden = state.moment === '';
  const list = $('pipeline-captions');
  // The moment heads the list once, so that each stage's line has room for
  // its instruction; each line's title keeps the whole caption.
  const prefix = `${state.moment}: `;
  const items = state.stageCaptions
    .map((text, stage) => ({ text, stage: ['IF', 'ID', 'EX', 'MEM', 'WB'][stage] }))
    .filter((c) => c.text !== '')
    .map((c) => {
      const item = document.createElement('li');
      const badge = document.createElement('span');
      badge.className = `stage-tag stage-${c.stage}`;
      badge.textContent = c.stage;
      const rest = c.text.startsWith(prefix) ? c.text.slice(prefix.length) : c.text;
      item.append(badge, ` ${rest}`);
      item.title = c.text; // whole, where the window cuts it short
      return item;
    });
  if (items.length > 0) {
    const head = document.createElement('li');
    head.className = 'stage-captions-moment';
    head.textContent = `${state.moment}:`;
    items.unshift(head);
  }
  list.replaceChildren(...items);
  list.hidden = items.length === 0;
}

// The chart follows its newest column and the rows of the instructions in
// it after each step, unless the student has scrolled them out of view; it
// follows again once they are scrolled back into view.
let chartFollows = true;

// Whether a cell of the now column shows. The chart scrolls both ways
// within its panel (style.css), its row of cycle numbers kept at the top.
function nowColumnShows(chart: HTMLElement): boolean {
  const view = chart.getBoundingClientRect();
  const header = chart.querySelector('thead th')?.getBoundingClientRect().height ?? 0;
  return [...chart.querySelectorAll('td.now')].some((cell) => {
    const c = cell.getBoundingClientRect();
    return c.bottom > view.top + header && c.top < view.bottom && c.right > view.left && c.left < view.right;
  });
}

// Scrolls the now column, and as many of its rows as fit (the newest, lowest,
// first), into view; hidden, it waits for the tab to show (followChart).
export function followChart() {
  const chart = $('chart');
  if (!chartFollows || chart.clientHeight === 0) return;
  chart.scrollLeft = chart.scrollWidth;
  const cells = [...chart.querySelectorAll('td.now')].map((cell) => cell.getBoundingClientRect());
  if (cells.length === 0) return;
  const header = chart.querySelector('thead th')?.getBoundingClientRect().height ?? 0;
  const origin = chart.getBoundingClientRect().top + header - chart.scrollTop;
  const top = Math.min(...cells.map((c) => c.top)) - origin;
  const bottom = Math.max(...cells.map((c) => c.bottom)) - origin;
  const room = chart.clientHeight - header;
  if (bottom > chart.scrollTop + room) chart.scrollTop = bottom - room;
  if (top < chart.scrollTop) chart.scrollTop = Math.max(top, bottom - room);
}

// Called once: the student's scrolling decides whether the chart follows.
export function watchChartScrolling() {
  const chart = $('chart');
  const decide = () => {
    if (chart.clientHeight > 0 && chart.querySelector('td.now')) chartFollows = nowColumnShows(chart);
  };
  chart.addEventListener('scroll', decide);
}

export function showChart(state: State) {
  const chart = $('chart');
  if (state.chartLength === 0) chartFollows = true; // a new run starts followed
  // With a program loaded, the cycle under way follows the newest recorded
  // one: the now column, where each instruction is now.
  const now = state.loaded ? state.chartLength + 1 : 0;
  if (state.chartLength === 0 && now === 0) {
    chart.replaceChildren();
    $('chart-note').textContent = 'No cycle run yet.';
    return;
  }
  const first = state.chartFirst;
  const recorded = state.chartLength;
  const last = Math.max(recorded, now);
  const shown = recorded === 0 ? 'No cycle run yet' : first > 1 ? `Cycles ${first} to ${recorded} of ${recorded} (the newest)` : `Cycles 1 to ${recorded}`;
  $('chart-note').textContent = now ? `${shown}; now: ${state.moment}.` : `${shown}.`;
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
    if (k === now) {
      th.className = 'now';
      const mark = document.createElement('span');
      mark.className = 'now-mark';
      mark.textContent = 'now';
      th.append(mark);
      th.title = `${state.moment}: where each instruction is now, as the badges show it; its stalls and forwarding come at its clock edge`;
    }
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
      if (k === now) td.className = 'now-col';
      const cell = byCycle.get(k);
      if (cell) {
        // One spelling of the stages on the page: MEM, as the badges.
        const stage = cell.stage === 'ME' ? 'MEM' : cell.stage;
        td.textContent = stage;
        td.className = `stage stage-${stage}${cell.held ? ' held' : ''}${k === now ? ' now now-col' : ''}`;
        if (cell.held) td.title = 'held (stall)';
        if (cell.staleRead) {
          // As the text chart marks it ("rN") and the desktop's tool tip
          // says it; the sentence is read out with the cell.
          const register = /%r\d+/.exec(cell.staleRead)?.[0].slice(1) ?? '!';
          const mark = document.createElement('sup');
          mark.className = 'stale-mark';
          mark.setAttribute('aria-hidden', 'true');
          mark.textContent = register;
          const said = document.createElement('span');
          said.className = 'visually-hidden';
          said.textContent = `, stale read: ${cell.staleRead}`;
          td.append(mark, said);
          td.classList.add('stale-read');
          td.title = `Stale read: ${cell.staleRead}`;
        }
      }
    }
  }
  chart.replaceChildren(table);
  followChart();
}

export function showTimeline(state: State) {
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

// The Breakpoints and watches view's list of breakpoint lines.
export function showBreakpoints() {
  const lines = editor.breakpointLines();
  $('breakpoint-list').textContent = lines.length ? lines.map((l) => l + 1).join(', ') : 'none';
}

// The machine running, and the one the next Load takes up when it differs.
export function showMachine(machine: MachineState) {
  const delays = machine.delays.length > 0 ? ` with ${machine.delays.length === 1 ? '1 delay' : `${machine.delays.length} delays`} changed` : '';
  $('machine-name').textContent = machine.pending
    ? `Machine ${machine.name}; the next Load takes up ${machine.chosen}${delays}`
    : `Machine ${machine.name}${delays}`;
}

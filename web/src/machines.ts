// The machine: the chooser (the next Load takes the machine up), the
// Component Delays panel and the Compare Machines view. The machines, their
// components and delays, their checks and the compare table all come from
// the core (the registry of src/datapath, session/MachineCompare.h); the
// page only draws them.

import { command, withBusy } from './commands';
import { machineEdited, machineRestored, programBytes } from './files';
import type { CompareOutcome, ComponentDelay, DelayChange, MachineInfo } from './protocol';
import { exclamation, logMessage, setStatus } from './render';
import type { LinkCaches } from './share';
import { $, cacheChoice, machineChoice } from './shared';
import { STANDARD_MACHINE, storedMachine, type StoredProgram } from './storage';

const MAX_DELAY_NS = 20;

let components: ComponentDelay[] = [];

// Chooses `name` with `delays` for the next Load; the core's reason when it
// refuses (and nothing changed). The panel then shows the machine chosen.
async function choose(name: string, delays: DelayChange[]): Promise<string> {
  const reason = await command<string>({ op: 'machine', name, delays }, false);
  if (reason === null) return 'the simulator is not running';
  $<HTMLSelectElement>('machine').value = machineChoice.name;
  await showDelays();
  return reason;
}

function chosenText(delays: DelayChange[]) {
  const changed = delays.length === 0 ? '' : delays.length === 1 ? ' with 1 delay changed' : ` with ${delays.length} delays changed`;
  return `The next Load takes up the machine ${machineChoice.name}${changed}.`;
}

// The chooser: a machine's delay changes go with it where the new machine
// has the components; otherwise they are dropped, and the page says so.
async function machineChosen() {
  const name = $<HTMLSelectElement>('machine').value;
  await withBusy(async () => {
    const kept = machineChoice.delays;
    let reason = await choose(name, kept);
    let note = '';
    if (reason && kept.length > 0) {
      note = ` Its delay changes were dropped: ${reason}`;
      reason = await choose(name, []);
    }
    if (reason) {
      await exclamation(reason);
      return;
    }
    machineEdited();
    setStatus(chosenText(machineChoice.delays) + note);
  });
}

// A link's machine, delays and caches: refused with the core's reason, when
// it refuses them, and the machine stays as it was.
export async function chooseFromLink(machine: string | null, delays: DelayChange[], caches: LinkCaches | null) {
  await withBusy(async () => {
    const reason = await choose(machine ?? machineChoice.name, delays);
    if (reason) {
      await exclamation(`The link's machine is refused: ${reason} The machine stays as it was.`);
      return;
    }
    if (caches !== null) {
      const refused = await chooseCaches(caches.instruction, caches.data);
      if (refused) {
        await exclamation(`The link's caches are refused: ${refused} The machine stays as it was.`);
        return;
      }
      $<HTMLInputElement>('icache').value = caches.instruction;
      $<HTMLInputElement>('dcache').value = caches.data;
    }
    setStatus(`The program of the link is in the editor. ${chosenText(delays)}`);
  });
}

// The machine, delays and caches a stored program was kept with, chosen for
// the next Load. What the page or the core refuses of them is dropped, and
// the page says what and why: delay changes the machine refuses go alone,
// an unknown machine takes its delays with it, and the caches go on their
// own. `said`: the status the restoring command gave, kept in front.
export async function restoreMachine(entry: StoredProgram, said = '') {
  const checked = storedMachine(entry);
  await withBusy(async () => {
    const dropped: string[] = [];
    const wanted = 'machine' in checked ? checked.machine : STANDARD_MACHINE;
    if ('refused' in checked) dropped.push(`The machine stored with this program is dropped: ${checked.refused}.`);
    let reason = await choose(wanted.name, wanted.delays);
    if (reason && wanted.delays.length > 0 && !(await choose(wanted.name, []))) {
      dropped.push(`The delay changes stored with this program are dropped: ${reason}`);
      reason = '';
    }
    if (reason) {
      dropped.push(`The machine stored with this program is dropped: ${reason}`);
      reason = await choose(STANDARD_MACHINE.name, []);
    }
    const caches = wanted.caches;
    const refused = await chooseCaches(caches.instruction, caches.data);
    if (refused) {
      dropped.push(`The caches stored with this program are dropped: ${refused}`);
      await chooseCaches('', '');
    }
    $<HTMLInputElement>('icache').value = cacheChoice.instruction;
    $<HTMLInputElement>('dcache').value = cacheChoice.data;
    machineRestored();
    const intro = said ? `${said} ` : '';
    if (dropped.length > 0) {
      await exclamation(`${intro}${dropped.join(' ')} ${chosenText(machineChoice.delays)}`);
      return;
    }
    const chosen = machineChoice.name !== STANDARD_MACHINE.name || machineChoice.delays.length > 0;
    const cached = cacheChoice.instruction || cacheChoice.data ? ' It has the caches stored with it.' : '';
    if (chosen || cached) setStatus(`${intro}${chosenText(machineChoice.delays)}${cached}`);
    else if (said) setStatus(said);
  });
}

// Gives the core the cache descriptions for the next Load: '' when it takes
// them (and they are then what a link carries), else its reason.
async function chooseCaches(instruction: string, data: string): Promise<string | null> {
  const reason = await command<string>({ op: 'caches', instruction, data }, false);
  if (reason === '') {
    cacheChoice.instruction = instruction;
    cacheChoice.data = data;
  }
  return reason;
}

// The Component Delays panel: every component of the machine chosen, by the
// Event Manager's name, with its delay now (the chosen changes applied).
async function showDelays() {
  components = (await command<ComponentDelay[]>({ op: 'component-delays' }, false)) ?? [];
  $('delays-machine').textContent = machineChoice.name;
  const body = $('delays-body');
  body.replaceChildren();
  components.forEach((c, i) => {
    const row = document.createElement('tr');
    const name = document.createElement('th');
    name.scope = 'row';
    const label = document.createElement('label');
    label.htmlFor = `delay-${i}`;
    label.textContent = c.name;
    name.appendChild(label);
    const cell = document.createElement('td');
    const input = document.createElement('input');
    input.id = `delay-${i}`;
    input.type = 'number';
    input.min = '0';
    input.max = String(MAX_DELAY_NS);
    input.step = '1';
    input.inputMode = 'numeric';
    input.value = String(c.ns);
    input.setAttribute('aria-describedby', `delay-own-${i}`);
    cell.appendChild(input);
    const own = document.createElement('td');
    own.id = `delay-own-${i}`;
    own.textContent = `${c.standardNs} ns`;
    if (c.ns !== c.standardNs) row.classList.add('changed');
    row.append(name, cell, own);
    body.appendChild(row);
  });
}

// Apply: every field a whole number of nanoseconds 0..20, or the first
// that is not is named and focused; the core then checks the whole set (a
// loop of zero-delay components is refused with the design check's words).
async function applyDelays(event: Event) {
  event.preventDefault();
  const error = $('delays-error');
  error.textContent = '';
  const delays: DelayChange[] = [];
  for (let i = 0; i < components.length; i += 1) {
    const input = $<HTMLInputElement>(`delay-${i}`);
    const text = input.value.trim();
    const ns = /^[0-9]{1,2}$/.test(text) ? Number(text) : NaN;
    if (!(ns >= 0 && ns <= MAX_DELAY_NS)) {
      error.textContent = `${components[i].name}: enter a whole number of nanoseconds from 0 to ${MAX_DELAY_NS}.`;
      input.focus();
      input.select();
      return;
    }
    if (ns !== components[i].standardNs) delays.push({ component: components[i].name, ns });
  }
  await withBusy(async () => {
    const reason = await choose(machineChoice.name, delays);
    if (reason) {
      error.textContent = reason;
      return;
    }
    machineEdited();
    setStatus(chosenText(delays));
  });
}

async function resetDelays() {
  $('delays-error').textContent = '';
  await withBusy(async () => {
    const reason = await choose(machineChoice.name, []);
    if (reason) $('delays-error').textContent = reason;
    else {
      machineEdited();
      setStatus(chosenText([]));
    }
  });
}

// Compare machines: the program in the editor on every machine, with the
// delays chosen, as velatrix-cli compare runs it.
async function compare(event: Event) {
  event.preventDefault();
  const error = $('compare-error');
  error.textContent = '';
  const cyclesText = $<HTMLInputElement>('compare-cycles').value.trim();
  const cycles = /^[0-9]{1,7}$/.test(cyclesText) ? Number(cyclesText) : NaN;
  if (!(cycles >= 1 && cycles <= 1000000)) {
    error.textContent = 'Cycles: enter a whole number from 1 to 1000000.';
    $('compare-cycles').focus();
    return;
  }
  const until = $<HTMLInputElement>('compare-until').value.trim();
  await withBusy(async () => {
    const outcome = await command<CompareOutcome>({ op: 'compare', source: programBytes().bytes, until, cycles }, false);
    if (!outcome) return;
    const table = $<HTMLTableElement>('compare-table');
    if (outcome.error) {
      error.textContent = `Nothing was compared: ${outcome.error}.`;
      table.hidden = true;
      return;
    }
    const [header, ...rows] = outcome.table;
    const head = document.createElement('tr');
    header.forEach((text, c) => {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = text;
      if (outcome.numeric[c]) th.className = 'number';
      head.appendChild(th);
    });
    table.tHead!.replaceChildren(head);
    table.tBodies[0].replaceChildren(
      ...rows.map((cells) => {
        const row = document.createElement('tr');
        cells.forEach((text, c) => {
          const cell = document.createElement(c === 0 ? 'th' : 'td');
          if (c === 0) (cell as HTMLTableCellElement).scope = 'row';
          cell.textContent = text;
          if (outcome.numeric[c]) cell.className = 'number';
          row.appendChild(cell);
        });
        return row;
      }),
    );
    table.hidden = false;
    table.scrollIntoView({ block: 'nearest' });
    const verdict = outcome.agree
      ? 'Every machine ends with the registers and data memory of the first.'
      : 'Some machines end with other registers or data memory than the first (see results).';
    $('compare-verdict').textContent = verdict;
    setStatus(`Compared ${rows.length} machines${until ? ` until ${until}` : ` over ${cycles} cycles`}. ${verdict}`);
    logMessage(outcome.text.trimEnd(), 'info');
  });
}

// Caches: the descriptions checked by the core, taken up by the next Load.
async function applyCaches(event: Event) {
  event.preventDefault();
  const error = $('caches-error');
  error.textContent = '';
  const instruction = $<HTMLInputElement>('icache').value.trim();
  const data = $<HTMLInputElement>('dcache').value.trim();
  await withBusy(async () => {
    const reason = await chooseCaches(instruction, data);
    if (reason === null) return;
    if (reason) {
      error.textContent = reason;
      return;
    }
    machineEdited();
    setStatus(instruction || data ? 'The next Load takes up the caches.' : 'The next Load takes up a machine without caches.');
  });
}

export async function startMachines() {
  const machines = (await command<MachineInfo[]>({ op: 'machines' }, false)) ?? [];
  const select = $<HTMLSelectElement>('machine');
  select.replaceChildren(
    ...machines.map((m) => {
      const option = document.createElement('option');
      option.value = m.name;
      option.textContent = m.name;
      option.title = `${m.description} (${m.defaultNsPerCycle} ns)`;
      return option;
    }),
  );
  select.value = machineChoice.name;
  await showDelays();
}

export function wireMachines() {
  $('machine').addEventListener('change', () => void machineChosen());
  $('delays-form').addEventListener('submit', (e) => void applyDelays(e));
  $('reset-delays').addEventListener('click', () => void resetDelays());
  $('compare-form').addEventListener('submit', (e) => void compare(e));
  $('caches-form').addEventListener('submit', (e) => void applyCaches(e));
}

// What the page keeps in the browser: the layout and settings, and the recent
// programs. A browser that refuses storage (a private window with storage
// off) simply starts afresh each time.
//
// Programs: local storage holds the last MAX_RECENT programs that were typed
// (each with its time, name and breakpoints), shared by every tab. Each tab
// remembers in its session storage which of them it shows, so that two tabs
// never write over each other's program: a tab that finds its program changed
// by another tab since it last read it keeps its own text as a new entry.
// Each entry also keeps the machine the tab chose for it (name, delay
// changes, caches), so that a reload gives back what the next Load takes up.

import type { DelayChange } from './protocol';

export interface Settings {
  theme: 'light' | 'dark';
  format: number; // the windows' number format
  modalNotices: boolean; // notices as dialogs, as in the desktop program
  view: string; // the view tab shown
  mCycles: number; // Execute M cycles: 0..100
  nsPerCycle: number;
  runLimit: number;
  executeCycles: number; // last count entered in Execute...
}

export interface StoredProgram {
  id: string;
  stamp: string; // changes with every write: how a tab sees another tab's write
  time: number; // ms since 1970, of the last write
  name: string;
  text: string;
  breakpoints: number[]; // 0-based lines
  // The machine chosen for it; absent in entries of earlier versions (the
  // standard machine). Read back through storedMachine(), which checks it.
  machine?: unknown;
}

// The machine an entry keeps: what a share link carries besides its program.
export interface StoredMachine {
  name: string;
  delays: DelayChange[];
  caches: { instruction: string; data: string }; // --icache / --dcache form; '' for none
}

export const STANDARD_MACHINE: StoredMachine = { name: 'standard', delays: [], caches: { instruction: '', data: '' } };

// The bounds of a stored machine, as a link's (share.ts): the core then
// checks the names and the descriptions themselves.
const MAX_STORED_DELAYS = 100;
const MAX_DELAY_NS = 20;
const MAX_CACHE_CHARACTERS = 256;

const shown = (v: unknown) => JSON.stringify(v)?.slice(0, 40) ?? String(v);

// The machine of a stored entry, or why it cannot be one (then nothing of
// it is taken). An entry without one has the standard machine.
export function storedMachine(entry: StoredProgram): { machine: StoredMachine } | { refused: string } {
  const m = entry.machine;
  if (m === undefined) return { machine: STANDARD_MACHINE };
  if (typeof m !== 'object' || m === null || Array.isArray(m)) return { refused: `its machine is ${shown(m)}, not a machine` };
  const { name, delays, caches } = m as Record<string, unknown>;
  if (typeof name !== 'string' || !/^[a-z0-9-]{1,40}$/.test(name)) return { refused: `its machine ${shown(name)} is not a machine's name` };
  if (!Array.isArray(delays) || delays.length > MAX_STORED_DELAYS) {
    return { refused: `its delay changes are not a list of at most ${MAX_STORED_DELAYS}` };
  }
  const kept: DelayChange[] = [];
  for (const d of delays as unknown[]) {
    const { component, ns } = (d ?? {}) as Record<string, unknown>;
    if (typeof component !== 'string' || !/^[\x20-\x7e]{1,40}$/.test(component)) {
      return { refused: `its delay change ${shown(d)} names no component` };
    }
    if (typeof ns !== 'number' || !Number.isInteger(ns) || ns < 0 || ns > MAX_DELAY_NS) {
      return { refused: `it gives ${component} a delay of ${shown(ns)} ns: a delay is 0 to ${MAX_DELAY_NS} ns` };
    }
    kept.push({ component, ns });
  }
  const c = (caches ?? {}) as Record<string, unknown>;
  const cache = (v: unknown) => (v === undefined ? '' : typeof v === 'string' && v.length <= MAX_CACHE_CHARACTERS && /^[\x21-\x7e]*$/.test(v) ? v : null);
  const instruction = cache(c.instruction);
  const data = cache(c.data);
  if (typeof c !== 'object' || Array.isArray(c) || instruction === null || data === null) {
    return { refused: `its caches ${shown(caches)} are not cache descriptions` };
  }
  return { machine: { name, delays: kept, caches: { instruction, data } } };
}

export const MAX_RECENT = 10;

const RECENT_KEY = 'velatrix.recent';
const TAB_KEY = 'velatrix.tab';
const SETTINGS_KEY = 'velatrix.settings';
const OLD_SOURCE_KEY = 'velatrix.source'; // the single program of earlier versions

export const DEFAULT_SETTINGS: Settings = {
  theme: typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light',
  format: 0,
  modalNotices: false,
  view: 'chart',
  mCycles: 5,
  nsPerCycle: 5,
  runLimit: 100000,
  executeCycles: 1,
};

function read(store: () => Storage, key: string): string | null {
  try {
    return store().getItem(key);
  } catch {
    return null;
  }
}

function write(store: () => Storage, key: string, value: string): boolean {
  try {
    store().setItem(key, value);
    return true;
  } catch {
    return false; // full or refused
  }
}

const local = () => localStorage;
const session = () => sessionStorage;

const lineList = (v: unknown): number[] =>
  Array.isArray(v) ? v.filter((n): n is number => Number.isInteger(n) && n >= 0) : [];

export function loadSettings(): Settings {
  const settings = { ...DEFAULT_SETTINGS };
  try {
    const stored = JSON.parse(read(local, SETTINGS_KEY) ?? '{}') as Partial<Settings>;
    if (stored.theme === 'light' || stored.theme === 'dark') settings.theme = stored.theme;
    const int = (v: unknown, low: number, high: number) =>
      typeof v === 'number' && Number.isInteger(v) && v >= low && v <= high ? v : null;
    settings.format = int(stored.format, 0, 3) ?? settings.format;
    settings.mCycles = int(stored.mCycles, 0, 100) ?? settings.mCycles;
    settings.nsPerCycle = int(stored.nsPerCycle, 1, 100) ?? settings.nsPerCycle;
    settings.runLimit = int(stored.runLimit, 1, 1000000) ?? settings.runLimit;
    settings.executeCycles = int(stored.executeCycles, 1, 1000000) ?? settings.executeCycles;
    if (typeof stored.modalNotices === 'boolean') settings.modalNotices = stored.modalNotices;
    if (typeof stored.view === 'string') settings.view = stored.view;
  } catch {
    // damaged: the defaults
  }
  return settings;
}

export function saveSettings(settings: Settings) {
  write(local, SETTINGS_KEY, JSON.stringify(settings));
}

function isProgram(p: unknown): p is StoredProgram {
  const e = p as Partial<StoredProgram> | null;
  return (
    !!e && typeof e.id === 'string' && typeof e.stamp === 'string' && typeof e.text === 'string' && typeof e.time === 'number'
  );
}

// The recent programs, newest first.
export function recentPrograms(): StoredProgram[] {
  try {
    const stored = JSON.parse(read(local, RECENT_KEY) ?? 'null') as unknown;
    if (Array.isArray(stored)) {
      return stored.filter(isProgram).map((p) => ({
        ...p,
        name: typeof p.name === 'string' ? p.name : '',
        breakpoints: lineList(p.breakpoints),
      }));
    }
  } catch {
    // damaged: see below
  }
  // The single stored program of an earlier version becomes the first entry.
  try {
    const old = JSON.parse(read(local, OLD_SOURCE_KEY) ?? 'null') as { text?: unknown; name?: unknown } | null;
    const settings = JSON.parse(read(local, SETTINGS_KEY) ?? '{}') as { breakpoints?: unknown };
    if (old && typeof old.text === 'string') {
      return [
        {
          id: newId(),
          stamp: newId(),
          time: Date.now(),
          name: typeof old.name === 'string' ? old.name : '',
          text: old.text,
          breakpoints: lineList(settings.breakpoints),
        },
      ];
    }
  } catch {
    // damaged: none
  }
  return [];
}

export function newId(): string {
  return typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

// The program this tab shows: the id of its entry and the stamp it last read
// or wrote, or null when it shows a program not stored (a link's, an
// example's, before any edit).
export interface TabProgram {
  id: string;
  stamp: string;
}

export function tabProgram(): TabProgram | null {
  try {
    const t = JSON.parse(read(session, TAB_KEY) ?? 'null') as Partial<TabProgram> | null;
    return t && typeof t.id === 'string' && typeof t.stamp === 'string' ? { id: t.id, stamp: t.stamp } : null;
  } catch {
    return null;
  }
}

export function setTabProgram(tab: TabProgram | null) {
  if (tab) write(session, TAB_KEY, JSON.stringify(tab));
  else {
    try {
      sessionStorage.removeItem(TAB_KEY);
    } catch {
      // refused: nothing to forget
    }
  }
}

// Stores this tab's program: over its own entry when no other tab wrote it
// since `tab.stamp`, else (or with no entry yet) as a new one. The list keeps
// the newest MAX_RECENT; when the storage is full the oldest go first, never
// the one written. Returns the tab's entry, or null when nothing could be kept.
export function storeProgram(
  tab: TabProgram | null,
  program: { name: string; text: string; breakpoints: number[]; machine: unknown },
): TabProgram | null {
  const list = recentPrograms();
  const index = tab ? list.findIndex((p) => p.id === tab.id) : -1;
  const own = tab !== null && index >= 0 && list[index].stamp === tab.stamp;
  const entry: StoredProgram = {
    id: own ? tab.id : newId(),
    stamp: newId(),
    time: Date.now(),
    name: program.name,
    text: program.text,
    breakpoints: program.breakpoints,
    machine: program.machine,
  };
  const rest = list.filter((p) => p.id !== entry.id).slice(0, MAX_RECENT - 1);
  for (let keep = rest.length; keep >= 0; keep -= 1) {
    if (write(local, RECENT_KEY, JSON.stringify([entry, ...rest.slice(0, keep)]))) {
      const mine = { id: entry.id, stamp: entry.stamp };
      setTabProgram(mine);
      return mine;
    }
  }
  return null;
}

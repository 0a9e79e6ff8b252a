// What the page keeps in the browser's local storage: the last program and
// the layout and settings. A browser that refuses storage (a private window
// with storage off) simply starts afresh each time.

export interface Settings {
  theme: 'light' | 'dark';
  format: number; // the windows' number format
  modalNotices: boolean; // notices as dialogs, as in the desktop program
  view: string; // the view tab shown
  mCycles: number; // Execute M cycles: 0..100
  nsPerCycle: number;
  runLimit: number;
  executeCycles: number; // last count entered in Execute...
  breakpoints: number[]; // 0-based lines
}

const SOURCE_KEY = 'velatrix.source';
const SETTINGS_KEY = 'velatrix.settings';

export const DEFAULT_SETTINGS: Settings = {
  theme: typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light',
  format: 0,
  modalNotices: false,
  view: 'chart',
  mCycles: 5,
  nsPerCycle: 5,
  runLimit: 100000,
  executeCycles: 1,
  breakpoints: [],
};

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // full or refused: nothing is kept
  }
}

export function loadSettings(): Settings {
  const settings = { ...DEFAULT_SETTINGS };
  try {
    const stored = JSON.parse(read(SETTINGS_KEY) ?? '{}') as Partial<Settings>;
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
    if (Array.isArray(stored.breakpoints)) {
      settings.breakpoints = stored.breakpoints.filter((n): n is number => Number.isInteger(n) && n >= 0);
    }
  } catch {
    // damaged: the defaults
  }
  return settings;
}

export function saveSettings(settings: Settings) {
  write(SETTINGS_KEY, JSON.stringify(settings));
}

export function loadSource(): { text: string; name: string } | null {
  try {
    const stored = JSON.parse(read(SOURCE_KEY) ?? 'null') as { text?: unknown; name?: unknown } | null;
    if (stored && typeof stored.text === 'string') {
      return { text: stored.text, name: typeof stored.name === 'string' ? stored.name : '' };
    }
  } catch {
    // damaged: none
  }
  return null;
}

export function saveSource(text: string, name: string) {
  write(SOURCE_KEY, JSON.stringify({ text, name }));
}

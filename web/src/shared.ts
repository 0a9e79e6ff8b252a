// What every part of the page shares: its elements by id, the settings, and
// the program editor, whose changes go to the hooks that main.ts sets.

import { createEditor, type ProgramEditor } from './editor';
import type { DelayChange, LineEdit } from './protocol';
import type { LinkCaches } from './share';
import { loadSettings, type Settings, type StoredProgram } from './storage';

export const $ = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;

export const settings: Settings = loadSettings();

export const editorHooks = {
  changed: (_userEdit: boolean, _replacedAll: boolean) => {},
  lines: (_edits: LineEdit[]) => {},
};

export const editor: ProgramEditor = createEditor(
  $('editor'),
  '',
  (userEdit, replacedAll) => editorHooks.changed(userEdit, replacedAll),
  (edits) => editorHooks.lines(edits),
);

// The machine the next load takes up, with its delay changes (the share
// link carries them), as the worker last said.
export const machineChoice: { name: string; delays: DelayChange[] } = { name: 'standard', delays: [] };
// The cache descriptions the core took (--icache / --dcache form; '' for none).
export const cacheChoice: { instruction: string; data: string } = { instruction: '', data: '' };

// What a link sets besides its program; main.ts hands it to the worker.
export const linkHooks = {
  machine: async (_machine: string | null, _delays: DelayChange[], _caches: LinkCaches | null) => {},
};

// Restores the machine a stored program was kept with; main.ts sets it.
export const machineHooks = {
  restore: async (_entry: StoredProgram, _said: string) => {},
};

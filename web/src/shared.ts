// What every part of the page shares: its elements by id, the settings, and
// the program editor, whose changes go to the hooks that main.ts sets.

import { createEditor, type ProgramEditor } from './editor';
import type { LineEdit } from './protocol';
import { loadSettings, type Settings } from './storage';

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

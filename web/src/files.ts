// Files and links: the program in the editor and where it is kept (the
// tab's entry among the recent programs), Open file and Save, Copy link and
// the links opened, and the Recent programs dialog.

import { bytesFromText, MAX_PROGRAM_BYTES, textFromBytes } from './bytes';
import { exclamation, logMessage, setStatus, showBreakpoints } from './render';
import { linkFromFragment, LONG_LINK_CHARACTERS, MAX_LINK_CHARACTERS, shareFragment } from './share';
import { $, cacheChoice, editor, linkHooks, machineChoice, machineHooks } from './shared';
import { recentPrograms, setTabProgram, storeProgram, type StoredProgram, type TabProgram } from './storage';

let fileName = '';
// This tab's entry among the recent programs; null while it shows a program
// that was not typed here (a link's, an example's, a file's) and not edited.
let stored: TabProgram | null = null;
let saveTimer = 0;
let savePending = false;
// The stored machine of the program shown, until the worker has taken it up
// (machineRestored): a save before then keeps it as it was stored.
let machineToRestore: { machine: unknown } | null = null;

export function machineRestored() {
  machineToRestore = null;
}

const machineNow = () =>
  machineToRestore !== null
    ? machineToRestore.machine
    : { name: machineChoice.name, delays: machineChoice.delays, caches: { ...cacheChoice } };

// Stores the editor's program now if it changed since it was last stored.
export function saveNow() {
  window.clearTimeout(saveTimer);
  if (!savePending) return;
  savePending = false;
  const kept = storeProgram(stored, {
    name: fileName,
    text: editor.text(),
    breakpoints: editor.breakpointLines(),
    machine: machineNow(),
  });
  if (kept === null) setStatus("The browser's storage refused the program: save it to a file (Save) to keep it.");
  else stored = kept;
}

// Shows another program. What the editor held is stored first (when it was
// typed), so it stays among the recent programs. `entry`: the stored program
// shown; without it the new program is stored from its first edit.
export function setProgram(text: string, name: string, entry: StoredProgram | null = null) {
  saveNow();
  showName(name);
  editor.setText(text);
  editor.markError(null);
  editor.setBreakpointLines(entry?.breakpoints ?? []);
  showBreakpoints();
  stored = entry ? { id: entry.id, stamp: entry.stamp } : null;
  if (entry) setTabProgram(stored);
  machineToRestore = entry ? { machine: entry.machine } : null;
}

// The program's bytes, as Save writes them and Assemble reads them.
export const programBytes = () => bytesFromText(editor.text());

export function download(name: string, content: string | Uint8Array, type: string) {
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

export async function copyLink() {
  const { bytes } = programBytes();
  if (bytes.length > MAX_PROGRAM_BYTES) {
    await exclamation(
      `No link was made: the program has ${bytes.length} bytes, more than the ${MAX_PROGRAM_BYTES} that a link can carry. Save it to a file instead.`,
    );
    return;
  }
  const url = pageAddress() + (await shareFragment(editor.text(), machineChoice.name, machineChoice.delays, cacheChoice));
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
// stays among the recent programs. The link's machine and delays are chosen
// for the next Load; a machine part that cannot be read is refused with its
// reason, and the machine stays as it was.
export async function openFromFragment(): Promise<boolean> {
  if (!location.hash.startsWith('#code=')) return false;
  const fragment = location.hash;
  clearFragment();
  try {
    const link = await linkFromFragment(fragment);
    if (link === null) return false;
    setProgram(link.source, 'from a link');
    setStatus('The program of the link is in the editor; your own programs are under Recent programs.');
    if (link.refused) await exclamation(`${link.refused} The machine stays as it was.`);
    else if (link.machine !== null || link.delays.length > 0 || link.caches !== null) {
      await linkHooks.machine(link.machine, link.delays, link.caches);
    } else if (machineChoice.name !== 'standard' || machineChoice.delays.length > 0 || cacheChoice.instruction || cacheChoice.data) {
      // A link that names no machine was made on the standard one (as every
      // link was before links carried machines): it runs as it was made.
      await linkHooks.machine('standard', [], { instruction: '', data: '' });
    }
    return true;
  } catch (error) {
    await exclamation(error instanceof Error ? error.message : String(error));
    return false;
  }
}

function firstLine(text: string): string {
  const line = text.split('\n').find((l) => l.trim() !== '') ?? '';
  return line.trim().slice(0, 60) || '(empty)';
}

export function openRecent() {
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
      void machineHooks.restore(program, `Restored the program of ${when}.`);
    });
    item.appendChild(restore);
    list.appendChild(item);
  }
  $<HTMLDialogElement>('recent-dialog').showModal();
}

// Shows the program's file name (none: untitled).
function showName(name: string) {
  fileName = name;
  $('file-name').textContent = name ? `— ${name}` : '— untitled';
}

// After an edit: a program that was not typed is stored from its first edit
// on. A text replaced whole is no longer the file it was opened from.
export function programEdited(userEdit: boolean, replacedAll = false) {
  if (replacedAll && fileName) showName('');
  if (stored === null && !userEdit) return;
  savePending = true;
  window.clearTimeout(saveTimer);
  saveTimer = window.setTimeout(saveNow, 300);
}

// After the student chose a machine, delays or caches: they are kept with
// the tab's program at once (a program not stored yet is stored from then
// on, as after an edit of its text).
export function machineEdited() {
  savePending = true;
  saveNow();
}

// The name Save offers.
export const saveName = () => (fileName && fileName.endsWith('.s') ? fileName : 'program.s');

// Open file...: the file chosen, refused when larger than a program can be.
export async function openChosenFile(input: HTMLInputElement) {
  const file = input.files?.[0];
  if (!file) return;
  if (file.size > MAX_PROGRAM_BYTES) {
    await exclamation(`${file.name}: file too large (more than ${MAX_PROGRAM_BYTES} bytes)`);
  } else {
    // Each byte as the character of its code: what is saved is what was read.
    setProgram(textFromBytes(new Uint8Array(await file.arrayBuffer())), file.name);
  }
  input.value = '';
}

// Save: the program's bytes as a download.
export function save() {
  const { bytes, withoutByte } = programBytes();
  download(saveName(), bytes, 'text/plain');
  if (withoutByte.length > 0) {
    setStatus(`Saved with ${withoutByte.join(' ')} as ?: a program holds bytes, and these characters have none.`);
  }
}

// A program in a link: the page's address with "#code=" and the source, as
// UTF-8 compressed with raw deflate and written in base64url without padding.
// Nothing leaves the browser: the fragment is never sent to a server.
//
// A link is hostile input: it is inflated through a reader that stops at the
// size limit of Open file (MAX_PROGRAM_BYTES), so a small link that inflates
// to hundreds of megabytes is refused without being held whole.

import { MAX_PROGRAM_BYTES } from './bytes';
import type { DelayChange } from './protocol';

const PREFIX = '#code=';

// Beyond about 2 million characters Chromium opens a blank tab; other
// browsers, mail and chat programs cut links much shorter than that.
export const MAX_LINK_CHARACTERS = 2_000_000;
export const LONG_LINK_CHARACTERS = 65_536;

// A link whose program could not be read; the message says what is wrong.
export class LinkError extends Error {}

function toBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text: string): Uint8Array {
  const bad = /[^A-Za-z0-9_-]/.exec(text);
  if (bad) {
    throw new LinkError(
      `The link is damaged: it holds "${bad[0]}" at character ${bad.index + 1} of its data, which base64url text never does.`,
    );
  }
  if (text.length % 4 === 1) throw new LinkError('The link is damaged: its data ends part-way through a character.');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function pack(bytes: Uint8Array): Promise<Uint8Array> {
  const out = new Blob([bytes as BlobPart]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(out).arrayBuffer());
}

// What kind of data this is when it is not raw deflate, by its first bytes.
function wrapping(bytes: Uint8Array): string | null {
  if (bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b) return 'gzip';
  if (bytes.length >= 2 && (bytes[0] & 0x0f) === 8 && ((bytes[0] << 8) | bytes[1]) % 31 === 0) return 'zlib';
  return null;
}

// The program of the packed bytes, inflated and decoded piece by piece; it
// stops as soon as the program passes the size limit.
async function unpack(bytes: Uint8Array): Promise<string> {
  const reader = new Blob([bytes as BlobPart]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const decoder = new TextDecoder('utf-8', { fatal: false });
  const parts: string[] = [];
  let characters = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      const part = decoder.decode(value, { stream: true });
      characters += part.length;
      if (characters > MAX_PROGRAM_BYTES) {
        void reader.cancel();
        throw new LinkError(
          `The link's program is too large: it holds more than ${MAX_PROGRAM_BYTES} bytes, the limit of a program file.`,
        );
      }
      parts.push(part);
    }
  } catch (error) {
    if (error instanceof LinkError) throw error;
    const message = error instanceof Error ? error.message : String(error);
    const kind = wrapping(bytes);
    if (kind && characters === 0) {
      throw new LinkError(`The link's data is ${kind} data, not the raw deflate data that a program's link holds.`);
    }
    if (/truncat|unexpected end|end of (the )?(compressed )?(data|input|stream)/i.test(message) && !/junk|after/i.test(message)) {
      throw new LinkError(`The link is cut off: its data ends before the program does (${message})`);
    }
    if (/junk|after/i.test(message)) {
      throw new LinkError(`The link is damaged: more data follows the end of its program (${message})`);
    }
    throw new LinkError(`The link's data is not raw deflate data, or it is damaged (${message})`);
  }
  parts.push(decoder.decode());
  return parts.join('');
}

// The fragment ("#code=...") for a source text, with the machine when it is
// not the standard one ("&machine=bare"), each delay change
// ("&delay=ALU%3D4", the component's name and its nanoseconds) and each
// cache ("&icache=...", "&dcache=...", in the --icache / --dcache form).
export async function shareFragment(
  source: string,
  machine = 'standard',
  delays: DelayChange[] = [],
  caches: LinkCaches = { instruction: '', data: '' },
): Promise<string> {
  let fragment = PREFIX + toBase64Url(await pack(new TextEncoder().encode(source)));
  if (machine !== 'standard') fragment += `&machine=${encodeURIComponent(machine)}`;
  for (const d of delays) fragment += `&delay=${encodeURIComponent(`${d.component}=${d.ns}`)}`;
  if (caches.instruction) fragment += `&icache=${encodeURIComponent(caches.instruction)}`;
  if (caches.data) fragment += `&dcache=${encodeURIComponent(caches.data)}`;
  return fragment;
}

// A link's caches, in the --icache / --dcache form ('' for none).
export interface LinkCaches {
  instruction: string;
  data: string;
}

// What a link sets besides its program; `refused` says why its machine and
// delays are not taken (a parameter that is not well formed), and then
// neither is.
export interface LinkMachine {
  machine: string | null; // null: the link names none
  delays: DelayChange[];
  caches: LinkCaches | null; // null: the link names none
  refused: string | null;
}

// Bounds of a link's machine part: more delay changes than a machine has
// components, or names longer than any component's, are refused.
export const MAX_LINK_DELAYS = 100;
const MAX_NAME_CHARACTERS = 40;
// The core refuses a cache description longer than this.
const MAX_CACHE_CHARACTERS = 256;

function decoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

// The parameters after the program's data ("machine=...", "delay=...").
function machineOfLink(parameters: string[]): LinkMachine {
  const none = (refused: string): LinkMachine => ({ machine: null, delays: [], caches: null, refused });
  const result: LinkMachine = { machine: null, delays: [], caches: null, refused: null };
  if (parameters.filter((p) => p.startsWith('delay=')).length > MAX_LINK_DELAYS) {
    return none(`The link holds more than ${MAX_LINK_DELAYS} delay changes.`);
  }
  for (const parameter of parameters) {
    const equals = parameter.indexOf('=');
    const key = equals < 0 ? parameter : parameter.slice(0, equals);
    const value = decoded(equals < 0 ? '' : parameter.slice(equals + 1));
    const shown = key.slice(0, MAX_NAME_CHARACTERS);
    if (value === null) return none(`The link's ${shown} is damaged: it is not percent-encoded text.`);
    if (key === 'machine') {
      if (result.machine !== null) return none('The link names more than one machine.');
      if (!/^[a-z0-9-]{1,40}$/.test(value)) {
        return none(`The link's machine "${value.slice(0, MAX_NAME_CHARACTERS)}" is not a machine's name.`);
      }
      result.machine = value;
    } else if (key === 'delay') {
      const match = /^([^=]{1,40})=([0-9]{1,2})$/.exec(value);
      if (!match || !/^[\x20-\x7e]+$/.test(match[1])) {
        return none(
          `The link's delay "${value.slice(0, MAX_NAME_CHARACTERS)}" is not a component's name, "=" and its nanoseconds (0 to 20).`,
        );
      }
      const ns = Number(match[2]);
      if (ns > 20) return none(`The link gives ${match[1]} a delay of ${ns} ns: a delay is 0 to 20 ns.`);
      result.delays.push({ component: match[1], ns });
    } else if (key === 'icache' || key === 'dcache') {
      const which = key === 'icache' ? 'instruction' : 'data';
      result.caches ??= { instruction: '', data: '' };
      if (result.caches[which] !== '') return none(`The link names more than one ${which} cache.`);
      if (value.length === 0 || value.length > MAX_CACHE_CHARACTERS || !/^[\x21-\x7e]+$/.test(value)) {
        return none(
          `The link's ${which} cache "${value.slice(0, MAX_NAME_CHARACTERS)}" is not a cache description (such as sets=16,ways=2,block=16).`,
        );
      }
      result.caches[which] = value;
    } else {
      return none(`The link holds "${shown}", which is not one of its parts (machine, delay, icache, dcache).`);
    }
  }
  return result;
}

// The program and the machine of a link ("#code=DATA&machine=...&delay=...&dcache=..."),
// or null when the fragment holds no program. A program that cannot be read
// throws a LinkError; a machine part that cannot be read is `refused`.
export async function linkFromFragment(fragment: string): Promise<({ source: string } & LinkMachine) | null> {
  if (!fragment.startsWith(PREFIX)) return null;
  const [data, ...parameters] = fragment.slice(PREFIX.length).split('&');
  const source = await sourceFromFragment(PREFIX + data);
  if (source === null) return null;
  return { source, ...machineOfLink(parameters) };
}

// The source in a fragment, or null when the fragment holds none. A link
// that cannot be read throws a LinkError that says what is wrong with it.
export async function sourceFromFragment(fragment: string): Promise<string | null> {
  if (!fragment.startsWith(PREFIX)) return null;
  const data = fragment.slice(PREFIX.length);
  if (data.length === 0) throw new LinkError('The link holds no program: nothing follows "#code=".');
  if (data.length > MAX_LINK_CHARACTERS) {
    throw new LinkError(`The link is too long: ${data.length} characters, more than a program's link can be.`);
  }
  return unpack(fromBase64Url(data));
}

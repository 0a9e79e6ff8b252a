// A program in a link: the page's address with "#code=" and the source, as
// UTF-8 compressed with raw deflate and written in base64url without padding.
// Nothing leaves the browser: the fragment is never sent to a server.
//
// A link is hostile input: it is inflated through a reader that stops at the
// size limit of Open file (MAX_PROGRAM_BYTES), so a small link that inflates
// to hundreds of megabytes is refused without being held whole.

import { MAX_PROGRAM_BYTES } from './bytes';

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

// The fragment ("#code=...") for a source text.
export async function shareFragment(source: string): Promise<string> {
  return PREFIX + toBase64Url(await pack(new TextEncoder().encode(source)));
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

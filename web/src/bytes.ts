// A program is 8-bit text, as velatrix-cli and the desktop program read it:
// the editor holds each byte as the character of the same code (ISO 8859-1,
// not the browser's "latin1", which is windows-1252 and moves 0x80..0x9F),
// so the bytes saved and assembled are exactly the bytes opened. A character
// typed beyond U+00FF has no byte and becomes '?'.

export function textFromBytes(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return text;
}

// The bytes of an editor text, and the characters that had none (each once).
export function bytesFromText(text: string): { bytes: Uint8Array; withoutByte: string[] } {
  const bytes = new Uint8Array(text.length);
  const withoutByte = new Set<string>();
  let n = 0;
  for (const character of text) {
    const code = character.codePointAt(0)!;
    if (code <= 0xff) bytes[n] = code;
    else {
      bytes[n] = 0x3f; // '?'
      withoutByte.add(character);
    }
    n += 1;
  }
  return { bytes: bytes.slice(0, n), withoutByte: [...withoutByte] };
}

// The largest program the page opens, as velatrix-cli and the desktop program:
// a file, or a link's program, of more bytes is refused.
export const MAX_PROGRAM_BYTES = 1048575;

// Assembly sources imported as text (esbuild's text loader).
declare module '*.s' {
  const text: string;
  export default text;
}

// The core's headers imported as text (the mnemonic table, editor.ts).
declare module '*.h' {
  const text: string;
  export default text;
}

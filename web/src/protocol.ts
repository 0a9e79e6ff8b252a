// The messages between the page and its Web Worker. The page sends one
// Request at a time (a `cancel` may come while a run is under way) and gets
// one Reply for it; a long run also sends Progress messages.

export type Request =
  | { op: 'assemble'; source: Uint8Array } // the program's bytes (bytes.ts)
  // Where the program's bytes end with the listing of an earlier Assemble
  // (a byte offset), or -1.
  | { op: 'appended-listing'; source: Uint8Array }
  | { op: 'load' }
  // Up to `count` cycles. `long`: in pieces, with progress, cancellable, and
  // the clock-period warning shown once (the Execute... run).
  | { op: 'cycles'; count: number; long: boolean }
  // Run to Breakpoint: at most `limit` cycles (the run limit), to a breakpoint
  // or a watch; `anyBreakpoint`: the text has breakpoints.
  | { op: 'run-to-breakpoint'; limit: number; anyBreakpoint: boolean }
  | { op: 'nanosecond-of-clock' } // one cycle with a notice before each nanosecond
  | { op: 'step-nanosecond' } // one nanosecond; the cycle may be left part-way
  | { op: 'back-cycle' }
  | { op: 'back-nanosecond' }
  | { op: 'clock'; ns: number }
  | { op: 'breakpoints'; lines: number[] } // lines of the text now
  // The editor's edits since the last message, in order: at line `at` of the
  // text then, `removed` lines replaced by `inserted` (the core's line map).
  | { op: 'lines'; edits: LineEdit[] }
  | { op: 'watch'; spec: string }
  | { op: 'clear-watches' }
  | { op: 'state' }
  | { op: 'format'; format: number }
  | { op: 'datapath'; on: boolean }
  | { op: 'chart-json'; first: number; last: number }
  | { op: 'machines' } // the registry: MachineInfo[]
  // Chooses the machine the next load takes up; the reply is "" or why not.
  | { op: 'machine'; name: string; delays: DelayChange[] }
  | { op: 'component-delays' } // ComponentDelay[] of the machine chosen
  // The caches the next load takes up ("" none); the reply is "" or why not.
  | { op: 'caches'; instruction: string; data: string }
  // The table of velatrix-cli compare for the program on every machine.
  | { op: 'compare'; source: Uint8Array; until: string; cycles: number };

export interface DelayChange {
  component: string; // the Event Manager's name
  ns: number;
}

export interface MachineInfo {
  name: string;
  description: string;
  defaultNsPerCycle: number;
}

export interface ComponentDelay {
  name: string;
  ns: number; // with the chosen changes
  standardNs: number; // the machine's own
}

// The machine running now and the one the next load takes up.
export interface MachineState {
  name: string;
  chosen: string;
  delays: DelayChange[];
  pending: boolean; // the next load changes the machine or its delays
}

export interface CompareOutcome {
  error: string; // why nothing was compared; empty when the table is there
  table: string[][]; // the header row, then one row per machine
  numeric: boolean[]; // the columns of numbers
  agree: boolean;
  text: string; // the table as velatrix-cli compare prints it
}

export interface LineEdit {
  at: number;
  removed: number;
  inserted: number;
}

export type Envelope = { id: number; request: Request } | { id: 0; cancel: true };

export interface Notice {
  kind: 'nanosecond' | 'warning';
  text: string;
  events?: string[];
}

export interface Windows {
  registers: string[];
  pipelineRegisters: string[];
  dataWords: string[];
  charFormat: string;
  charFormatLines: string[]; // the box's text, from the core (a dot for a byte that is not printable ASCII)
  instructionMemory: string[];
  eventManager: string[];
  cyclesExecuted: number;
}

export interface ChartRow {
  bubble: boolean;
  address: number;
  text: string;
  // staleRead: on a machine without a hazard unit, the core's sentence for
  // the register this instruction read in this ID cell before its producer
  // had made it ("read %r1 before its load finished"); "" otherwise.
  cells: { cycle: number; stage: string; held: boolean; staleRead: string }[];
}

export interface CriticalPath {
  cycle: number;
  start: number;
  edge: number;
  settleNs: number;
  warning: boolean;
  chain: string;
}

// What the page shows after every command.
export interface State {
  windows: Windows;
  loaded: boolean;
  cycle: number;
  timeNs: number;
  phase: number; // nanoseconds into the cycle under way
  clockPeriod: number;
  nextClockPeriod: number;
  canStepBack: boolean;
  stageLines: (number | null)[]; // source line (0-based) in IF, ID, EX, MEM, WB
  chartLength: number;
  chartRows: ChartRow[]; // with a program loaded, cycle chartLength + 1 too: the cycle under way
  chartFirst: number;
  moment: string; // the moment the stage views show, "Cycle 6 begins"; "" before a load
  stageCaptions: string[]; // IF..WB as the Pipeline Registers captions: "Cycle 6 begins: 20: add %r4, 1, %r5"
  pendingEvents: string[];
  criticalPaths: CriticalPath[];
  statistics: string; // the run statistics as velatrix-cli run --stats prints them
  datapathSvg: string | null;
  machine: MachineState;
  caches: string; // the Cache view's text of the machine running
}

export interface RunOutcome {
  ran: number;
  asked: number;
  cause: 'none' | 'breakpoint' | 'watch' | 'writeBack' | 'cancelled' | 'refused';
  description: string;
  notices: Notice[];
  noticesDropped: number;
  refused?: string; // the command did not run: why
  pc?: number;
  pcLine?: number;
  sentence?: string; // the core's words for an early stop (RunSentences.h); empty otherwise
  narration?: string; // the core's words for what the run did (Narration.h); empty when nothing ran
}

export interface AssembleOutcome {
  line: number;
  messages: string[];
  listing: string;
  status: string; // the status line, as the desktop's status bar words it
  reason: string; // why the line failed; empty when it assembled
  warnings: string[]; // "line 5: warning: ..."
}

export interface LoadOutcome {
  wordsLoaded: number;
  bytesLoaded: number;
  truncated: boolean;
  words: number;
  dataBytes: number;
}

export type Reply =
  | { type: 'reply'; id: number; ok: true; result: unknown; state: State }
  | { type: 'reply'; id: number; ok: false; error: string }
  | { type: 'progress'; id: number; done: number; total: number }
  | { type: 'ready' }
  | { type: 'failed'; error: string };

// The window number formats, in the core's order.
export const NUMBER_FORMATS = ['Binary', 'Hexadecimal', 'Signed decimal', 'Unsigned decimal'] as const;

// Cycles of the chart the page draws (the newest).
export const CHART_VIEW_CYCLES = 40;

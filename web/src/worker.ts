// The page's Web Worker: it owns the simulator core (velatrix-core.js and its
// .wasm) and runs every command, so that the page never freezes. A long run
// goes in pieces of about 20 ms; between them the worker reports progress and
// reads its messages, so Cancel stops it at the next cycle boundary.

import type {
  AssembleOutcome,
  ChartRow,
  CompareOutcome,
  ComponentDelay,
  DelayChange,
  CriticalPath,
  Envelope,
  LoadOutcome,
  MachineInfo,
  MachineState,
  Notice,
  Reply,
  Request,
  RunOutcome,
  State,
  Windows,
} from './protocol';
import { CHART_VIEW_CYCLES } from './protocol';

interface CoreRun {
  ran: number;
  cause: RunOutcome['cause'];
  description: string;
  notices: Notice[];
  noticesDropped: number;
  narration?: string; // runNanoseconds only
}

// The embind class of web/core/CoreBinding.cpp.
interface Core {
  assemble(source: Uint8Array): AssembleOutcome & { words: number; dataBytes: number };
  appendedListing(source: Uint8Array): number;
  noBreakpointSentence(ran: number, anyBreakpoint: boolean): string;
  stopSentence(cause: string, description: string, ran: number, asked: number, pc: number, line: number): string;
  load(): LoadOutcome;
  loaded(): boolean;
  lineOfAddress(address: number): number; // a line of the text now
  editLines(at: number, removed: number, inserted: number): void;
  runCycles(cycles: number, notices: boolean): CoreRun;
  runNanoseconds(count: number): CoreRun;
  beginRun(warnOnce: boolean): void;
  beginRunInPieces(total: number): boolean;
  endRunInPieces(): void;
  beginNarration(): void;
  narrateCycles(): string;
  clockRoomFor(cycles: number): string;
  setClockPeriod(ns: number): boolean;
  clockPeriod(): number;
  nextClockPeriod(): number;
  timeNs(): number;
  phase(): number;
  cycle(): number;
  canStepBack(): boolean;
  stepBackCycle(): boolean;
  stepBackNanosecond(): boolean;
  setBreakpointLines(lines: number[]): void;
  addWatch(spec: string): string;
  clearWatches(): void;
  windows(format: number): Omit<Windows, 'charFormat'> & { charFormat: number[] };
  pendingEvents(): string[];
  stages(): (number | null)[];
  chartCycles(first: number, last: number): unknown[];
  chartLength(): number;
  chartRows(first: number, last: number, now: boolean): ChartRow[];
  stagesMoment(): string;
  stageCaptions(): string[];
  watchDatapath(on: boolean): void;
  datapathSvg(): string;
  criticalPaths(count: number): CriticalPath[];
  statisticsText(): string;
  machines(): MachineInfo[];
  chooseMachine(name: string, delays: DelayChange[]): string;
  machine(): MachineState;
  componentDelays(): ComponentDelay[];
  compare(source: Uint8Array, until: string, cycles: number): CompareOutcome;
  chooseCaches(instruction: string, data: string): string;
  cacheText(): string;
}

declare function importScripts(...urls: string[]): void;
declare function createVelatrixCore(options?: object): Promise<{ Core: new () => Core }>;

const post = (message: Reply) => (self as unknown as Worker).postMessage(message);

let core: Core | null = null;
let format = 0;
let datapathOn = false;
let cancelRequested = false;
let running = false;
const queue: { id: number; request: Request }[] = [];

// The outcome of cycles run since beginNarration(), with the PC, its line,
// the core's sentence on an early stop and its narration of the run.
function finished(c: Core, outcome: RunOutcome): RunOutcome {
  const at = pcAndLine(c);
  const sentence = c.stopSentence(outcome.cause, outcome.description, outcome.ran, outcome.asked, at.pc, at.pcLine + 1);
  return { ...outcome, ...at, sentence, narration: outcome.ran > 0 ? c.narrateCycles() : '' };
}

function pcAndLine(c: Core): { pc: number; pcLine: number } {
  const stages = c.stages();
  const pc = stages[0] ?? -1;
  return { pc, pcLine: pc >= 0 ? c.lineOfAddress(pc) : -1 };
}

// The windows, with the Char Format bytes as a string of code points 0..255.
function windowsOf(c: Core): Windows {
  const w = c.windows(format);
  return { ...w, charFormat: String.fromCharCode(...w.charFormat) };
}

function state(c: Core): State {
  const length = c.chartLength();
  const first = Math.max(1, length - CHART_VIEW_CYCLES + 1);
  return {
    windows: windowsOf(c),
    loaded: c.loaded(),
    cycle: c.cycle(),
    timeNs: c.timeNs(),
    phase: c.phase(),
    clockPeriod: c.clockPeriod(),
    nextClockPeriod: c.nextClockPeriod(),
    canStepBack: c.canStepBack(),
    stageLines: c.stages().map((a) => {
      if (a === null) return null;
      const line = c.lineOfAddress(a);
      return line >= 0 ? line : null;
    }),
    chartLength: length,
    // With a program loaded, the cycle under way too: the now column.
    chartRows: c.loaded() ? c.chartRows(first, length + 1, true) : [],
    chartFirst: first,
    moment: c.stagesMoment(),
    stageCaptions: c.stageCaptions(),
    pendingEvents: c.pendingEvents(),
    criticalPaths: c.criticalPaths(8),
    statistics: c.statisticsText(),
    datapathSvg: datapathOn ? c.datapathSvg() : null,
    machine: c.machine(),
    caches: c.cacheText(),
  };
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// A run of `count` cycles in pieces of about 20 ms, with progress.
async function longRun(c: Core, id: number, count: number): Promise<RunOutcome> {
  c.beginRun(true);
  // One run for the session, made of pieces: it records the cycles the
  // views show once, after the last piece, and runs the rest unwatched.
  c.beginRunInPieces(count);
  try {
    return await runPieces(c, id, count);
  } finally {
    c.endRunInPieces();
    c.beginRun(false);
  }
}

async function runPieces(c: Core, id: number, count: number): Promise<RunOutcome> {
  const outcome: RunOutcome = { ran: 0, asked: count, cause: 'none', description: '', notices: [], noticesDropped: 0 };
  let piece = 1000;
  cancelRequested = false;
  while (outcome.ran < count) {
    const started = performance.now();
    const run = c.runCycles(Math.min(piece, count - outcome.ran), false);
    const took = performance.now() - started;
    outcome.ran += run.ran;
    for (const notice of run.notices) {
      if (outcome.notices.length < 1000) outcome.notices.push(notice);
      else outcome.noticesDropped += 1;
    }
    outcome.noticesDropped += run.noticesDropped;
    if (run.cause !== 'none') {
      outcome.cause = run.cause;
      outcome.description = run.description;
      break;
    }
    post({ type: 'progress', id, done: outcome.ran, total: count });
    await nextTask();
    if (cancelRequested) {
      outcome.cause = 'cancelled';
      break;
    }
    piece = Math.max(100, Math.min(200000, Math.round((piece * 20) / Math.max(took, 1))));
  }
  return outcome;
}

// A run of `count` cycles refused before it starts (the clock has no room
// for it), or null.
function refusedRun(c: Core, count: number): RunOutcome | null {
  const refused = c.clockRoomFor(count);
  return refused ? { ran: 0, asked: count, cause: 'none', description: '', notices: [], noticesDropped: 0, refused } : null;
}

function shortRun(c: Core, count: number, notices: boolean): RunOutcome {
  const run = c.runCycles(count, notices);
  return { ...run, asked: count };
}

async function execute(c: Core, id: number, request: Request): Promise<unknown> {
  switch (request.op) {
    case 'assemble':
      return c.assemble(request.source);
    case 'appended-listing':
      return c.appendedListing(request.source);
    case 'load':
      return c.load();
    case 'cycles': {
      const refused = refusedRun(c, request.count);
      if (refused) return refused;
      c.beginNarration();
      const outcome = request.long ? await longRun(c, id, request.count) : shortRun(c, request.count, false);
      return finished(c, outcome);
    }
    case 'run-to-breakpoint': {
      const refused = refusedRun(c, request.limit);
      if (refused) return refused;
      c.beginNarration();
      const outcome = finished(c, await longRun(c, id, request.limit));
      // The whole limit run without a stop: says so, as the desktop's does.
      if (outcome.cause === 'none') outcome.sentence = c.noBreakpointSentence(outcome.ran, request.anyBreakpoint);
      return outcome;
    }
    case 'nanosecond-of-clock': {
      const refused = c.clockRoomFor(1);
      if (refused) return { ran: 0, asked: 1, cause: 'none', description: '', notices: [], noticesDropped: 0, refused };
      c.beginNarration();
      return finished(c, shortRun(c, 1, true));
    }
    case 'step-nanosecond': {
      const refused = c.clockRoomFor(1);
      if (refused) return { ran: 0, asked: 1, cause: 'none', description: '', notices: [], noticesDropped: 0, refused };
      const run = c.runNanoseconds(1);
      // A run the session refused: its reason is the core's sentence.
      const sentence = run.cause === 'refused' ? run.description : '';
      return { ...run, narration: run.ran > 0 ? run.narration : '', asked: 1, ...pcAndLine(c), sentence };
    }
    case 'back-cycle':
      return c.stepBackCycle();
    case 'back-nanosecond':
      return c.stepBackNanosecond();
    case 'clock':
      return c.setClockPeriod(request.ns);
    case 'lines':
      for (const e of request.edits) c.editLines(e.at, e.removed, e.inserted);
      return true;
    case 'breakpoints':
      c.setBreakpointLines(request.lines);
      return true;
    case 'watch':
      return c.addWatch(request.spec);
    case 'clear-watches':
      c.clearWatches();
      return true;
    case 'format':
      format = request.format;
      return true;
    case 'datapath':
      datapathOn = request.on;
      c.watchDatapath(request.on);
      return true;
    case 'chart-json':
      return c.chartCycles(request.first, request.last);
    case 'machines':
      return c.machines();
    case 'machine':
      return c.chooseMachine(request.name, request.delays);
    case 'caches':
      return c.chooseCaches(request.instruction, request.data);
    case 'component-delays':
      return c.componentDelays();
    case 'compare':
      return c.compare(request.source, request.until, request.cycles);
    case 'state':
      return true;
  }
}

async function drain(): Promise<void> {
  if (running || core === null) return;
  running = true;
  const c = core;
  while (queue.length > 0) {
    const { id, request } = queue.shift()!;
    try {
      const result = await execute(c, id, request);
      // The edits of the text come with every key: they get no reply.
      if (request.op !== 'lines') post({ type: 'reply', id, ok: true, result, state: state(c) });
    } catch (error) {
      post({ type: 'reply', id, ok: false, error: String(error) });
    }
  }
  running = false;
}

self.onmessage = (event: MessageEvent<Envelope>) => {
  const message = event.data;
  if ('cancel' in message) {
    cancelRequested = true;
    return;
  }
  queue.push(message);
  void drain();
};

// The core's files by their hashed names (build.mjs).
declare const CORE_SCRIPT: string;
declare const CORE_WASM: string;

const reason = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The core's script, then its .wasm fetched and checked here, so that a
// missing or wrong file is named instead of failing inside the core.
async function startCore(): Promise<void> {
  try {
    importScripts(CORE_SCRIPT);
  } catch (error) {
    throw new Error(`${CORE_SCRIPT} could not be loaded (${reason(error)})`);
  }
  let response: Response;
  try {
    response = await fetch(CORE_WASM);
  } catch (error) {
    throw new Error(`${CORE_WASM} could not be fetched (${reason(error)})`);
  }
  if (!response.ok) throw new Error(`${CORE_WASM} could not be fetched: the server answered ${response.status} ${response.statusText}`.trim());
  const wasm = new Uint8Array(await response.arrayBuffer());
  if (wasm.length < 8 || wasm[0] !== 0 || wasm[1] !== 0x61 || wasm[2] !== 0x73 || wasm[3] !== 0x6d) {
    throw new Error(`${CORE_WASM} is not WebAssembly: the server sent ${wasm.length} bytes of something else`);
  }
  let module: { Core: new () => Core };
  try {
    module = await createVelatrixCore({
      wasmBinary: wasm,
      locateFile: (path: string) => (path.endsWith('.wasm') ? CORE_WASM : path),
    });
  } catch (error) {
    throw new Error(`${CORE_WASM} could not be started (${reason(error)})`);
  }
  core = new module.Core();
}

startCore()
  .then(() => {
    post({ type: 'ready' });
    void drain();
  })
  .catch((error: unknown) => post({ type: 'failed', error: reason(error) }));

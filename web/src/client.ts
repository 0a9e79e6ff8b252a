// The page's side of its Web Worker (worker.ts): starts it, sends it one
// request at a time and hands back its replies, its progress reports and
// its failure to start.

import type { Envelope, LineEdit, Reply, Request } from './protocol';

// The worker's file by its hashed name (build.mjs).
declare const WORKER_SCRIPT: string;

let worker: Worker | null = null;
let nextId = 1;
const pending = new Map<number, { resolve: (reply: Reply) => void }>();
let progressOf: ((done: number, total: number) => void) | null = null;
let coreReady: (ok: boolean) => void;

// true once the core runs, false when it could not be started.
export const ready = new Promise<boolean>((resolve) => {
  coreReady = resolve;
});

// Starts the worker; `failed` gets what went wrong, once, if it cannot start.
export function startWorker(failed: (detail: string) => void) {
  let told = false;
  const fail = (detail: string) => {
    coreReady(false);
    if (!told) failed(detail);
    told = true;
  };
  try {
    worker = new Worker(WORKER_SCRIPT);
  } catch (error) {
    fail(error instanceof Error ? error.message : String(error));
    return;
  }
  worker.onmessage = (event: MessageEvent<Reply>) => {
    const reply = event.data;
    if (reply.type === 'ready') coreReady(true);
    else if (reply.type === 'failed') fail(reply.error);
    else if (reply.type === 'progress') progressOf?.(reply.done, reply.total);
    else {
      pending.get(reply.id)?.resolve(reply);
      pending.delete(reply.id);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    fail(event.message ? `its worker failed (${event.message})` : `${WORKER_SCRIPT} could not be loaded`);
  };
}

export function send(request: Request): Promise<Reply> {
  const id = nextId++;
  const w = worker;
  if (w === null) return Promise.resolve({ type: 'reply', id, ok: false, error: 'the simulator is not running' });
  return new Promise((resolve) => {
    pending.set(id, { resolve });
    w.postMessage({ id, request } satisfies Envelope);
  });
}

// The editor's edits for the core's line map: in order with the requests,
// with no reply.
export function sendLineEdits(edits: LineEdit[]) {
  worker?.postMessage({ id: nextId++, request: { op: 'lines', edits } } satisfies Envelope);
}

// Cancels the long run under way at its next piece.
export function cancelRun() {
  worker?.postMessage({ id: 0, cancel: true } satisfies Envelope);
}

// Where the progress of a long run goes (null: nowhere).
export function onProgress(listener: ((done: number, total: number) => void) | null) {
  progressOf = listener;
}

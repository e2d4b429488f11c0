// The API, the same in Node.js and browsers: each dump runs in a worker
// (platform.newWorker()), which reads its input as the engine asks, and
// hands the dump back in pieces. A platform (node.js, browser.js) says how
// to start workers, load the engine and reach each kind of input.
import { kAnswered, kCount, kInFlight, kState, makeChannel } from './channel.js';
import { makeCreateFixer } from './fixer.js';
import { writtenCopy } from './output.js';

// Errors carry a code: an input that cannot be read, and memory running out.
export const kUnreadable = 'ERR_TARVOK_UNREADABLE';
export const kMemory = 'ERR_TARVOK_MEMORY';
export const kNotEbml = 'ERR_TARVOK_NOT_EBML';
export const kNothingToSave = 'ERR_TARVOK_NOTHING_TO_SAVE';
// A recording read as it was made held damage or was cut (fixer.js).
export const kReadAgain = 'ERR_TARVOK_READ_AGAIN';

function failure(message, code) {
  const error = new Error(message);
  error.code = code;
  return error;
}

// What a cancelled call rejects with: the signal's reason, as fetch() does
// (AbortSignal.timeout() gives a TimeoutError).
export function abortError(signal) {
  return signal.reason ?? new DOMException('The dump was cancelled', 'AbortError');
}

const kLeastMemory = 16 * 1024 * 1024;
const kMostMemory = 4 * 1024 * 1024 * 1024;

// The options' types and ranges, checked before any work: an Error that
// names the option, not a failure deep in the engine.
export function checkOptions(options) {
  if (options === null || typeof options !== 'object') throw new TypeError('options must be an object');
  const { name, signal, memoryLimit, bytes } = options;
  if (name !== undefined && typeof name !== 'string') throw new TypeError('options.name must be a string');
  if (signal !== undefined && !(typeof AbortSignal === 'function' && signal instanceof AbortSignal)) {
    throw new TypeError('options.signal must be an AbortSignal');
  }
  if (memoryLimit !== undefined) {
    if (typeof memoryLimit !== 'number' || Number.isNaN(memoryLimit)) throw new TypeError('options.memoryLimit must be a number of bytes');
    if (memoryLimit < kLeastMemory || memoryLimit > kMostMemory) {
      throw new RangeError(`options.memoryLimit must be from ${kLeastMemory} (16 MiB) to ${kMostMemory} (4 GiB) bytes`);
    }
  }
  if (bytes !== undefined && typeof bytes !== 'boolean') throw new TypeError('options.bytes must be a boolean');
}

function isStream(input) {
  return (typeof ReadableStream === 'function' && input instanceof ReadableStream) ||
    (input != null && typeof input[Symbol.asyncIterator] === 'function');
}

// Byte chunks of a stream or async iterable, as Uint8Arrays.
async function* chunksOf(input) {
  const iterable = typeof input[Symbol.asyncIterator] === 'function' ? input : streamIterator(input);
  for await (const chunk of iterable) {
    if (typeof chunk === 'string') throw new TypeError('a stream of strings is no stream of bytes');
    yield chunk instanceof Uint8Array ? chunk : new Uint8Array(ArrayBuffer.isView(chunk) ? chunk.buffer : chunk,
      chunk.byteOffset ?? 0, chunk.byteLength);
  }
}

async function* streamIterator(stream) {
  const reader = stream.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      yield value;
    }
  } finally {
    reader.releaseLock();
  }
}

/** Reads of bytes that the caller holds: an ArrayBuffer or a view. */
export function bytesSource(input) {
  const bytes = input instanceof ArrayBuffer ? new Uint8Array(input)
    : new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  return {
    length: bytes.length,
    read: (position, n, into) => {
      const part = bytes.subarray(Math.min(position, bytes.length), Math.min(position + n, bytes.length));
      into.set(part);
      return part.length;
    },
  };
}

/** Reads of a Blob, a slice at a time. */
export function blobSource(blob) {
  return {
    length: blob.size,
    read: async (position, n, into) => {
      const part = new Uint8Array(await blob.slice(position, position + n).arrayBuffer());
      into.set(part);
      return part.length;
    },
  };
}

/** Reads of a stream, in order, as the engine asks. */
export function streamSource(input) {
  const chunks = chunksOf(input);
  let held = new Uint8Array(0);
  return {
    length: -1,
    read: async (position, n, into) => {
      while (held.length === 0) {
        const next = await chunks.next();
        if (next.done) return 0;
        held = next.value;
      }
      const part = held.subarray(0, Math.min(n, held.length));
      into.set(part);
      held = held.subarray(part.length);
      return part.length;
    },
    close: () => chunks.return?.(),
  };
}

/** The name to print for an input: options.name, else fallback; what names the kind of input in the error. */
export function named(options, fallback, what) {
  const name = options.name ?? fallback;
  if (typeof name !== 'string') throw new TypeError(`${what} have no name: give options.name`);
  return name;
}

/**
 * A worker as the client drives it, whatever the platform's kind: messages
 * go to one handler at a time, which the platform's events reach through
 * deliver(); extra holds the platform's own calls (idle, busy).
 */
export function driveWorker(worker, extra = {}) {
  let handler = null;
  return {
    deliver: (message) => handler?.(message),
    postMessage: (message, transfer) => worker.postMessage(message, transfer),
    onMessage: (handle) => { handler = handle; },
    terminate: () => worker.terminate(),
    ...extra,
  };
}

// The workers: at most limit run at once, and further calls wait for one
// in the order they came; those that finished a call well are kept (a few)
// for the next.
class WorkerPool {
  constructor(newWorker, limit, kept = 2) {
    this.newWorker = newWorker;
    this.limit = Math.max(1, limit);
    this.kept = kept;
    this.idle = [];
    this.running = 0;
    this.waiting = [];  // calls waiting for a worker, first come first
  }

  // A worker, once one of the limit is free; rejects with the signal's
  // reason when the call is cancelled while it waits.
  async take(signal) {
    if (this.running < this.limit && this.waiting.length === 0) this.running += 1;
    else await this.wait(signal);
    const worker = this.idle.pop() ?? this.newWorker();
    worker.busy?.();
    return worker;
  }

  // Waits for a worker's place, which give() hands over as it is.
  wait(signal) {
    return new Promise((resolve, reject) => {
      const waiter = { resolve, signal };
      waiter.onAbort = () => {
        this.waiting.splice(this.waiting.indexOf(waiter), 1);
        reject(abortError(signal));
      };
      signal?.addEventListener('abort', waiter.onAbort, { once: true });
      this.waiting.push(waiter);
    });
  }

  // A worker whose call ended early, or whose memory grew to its limit, is
  // not used again.
  giveBack(worker, finished) {
    if (finished && this.idle.length < this.kept) {
      worker.idle?.();
      this.idle.push(worker);
    } else {
      worker.terminate();
    }
    const next = this.waiting.shift();
    if (!next) {
      this.running -= 1;
      return;
    }
    next.signal?.removeEventListener('abort', next.onAbort);
    next.resolve();
  }
}

// Events from the worker and the signal, taken in the order they came.
class EventQueue {
  constructor() {
    this.events = [];
    this.wake = null;
  }
  push(event) {
    this.events.push(event);
    this.wake?.();
  }
  async next() {
    while (this.events.length === 0) await new Promise((resolve) => { this.wake = resolve; });
    this.wake = null;
    return this.events.shift();
  }
}

// Answers the worker's reads of a remote input from source, through the
// channel; each is answered at once, whether or not the dump's pieces are
// being taken. A read that fails answers -1 and leaves its message in
// source.error.
function readAnswerer(channel, source) {
  return async ({ position, n }) => {
    let count;
    try {
      count = await source.read(position, n, new Uint8Array(channel.data, 0, n));
    } catch (error) {
      source.error = error.message || String(error);
      count = -1;
    }
    Atomics.store(channel.control, kCount, count);
    Atomics.store(channel.control, kState, kAnswered);
    Atomics.notify(channel.control, kState);
  };
}

// What an event from the worker means for the dump: a piece to hand on, an
// error to throw, or its end (done). finished: the worker ended its dump
// well, and may take another.
function outcomeOf(event, name, source) {
  switch (event.type) {
    case 'piece':
      return { piece: event.bytes };
    case 'failed':
      // The worker died (it is not used again): no hang, an error.
      return { error: new Error(`tarvok: the engine failed while reading ${name}: ${event.message}`) };
    case 'unreadable': {
      const error = failure(`cannot read ${name}: ${event.message}`, kUnreadable);
      // Node's own error, where the platform gave one: its errno and system call.
      if (event.cause) {
        error.cause = Object.assign(new Error(event.cause.message), event.cause);
        if (event.cause.errno !== undefined) error.errno = event.cause.errno;
        if (event.cause.syscall !== undefined) error.syscall = event.cause.syscall;
      }
      return { error, finished: true };
    }
    case 'done': {
      if (event.readAgain) return { error: failure(`tarvok: ${name} is to be read again whole`, kReadAgain), finished: true };
      if (event.notEbml) return { error: failure(`tarvok-fix: ${name}: not EBML (no Segment found): nothing written`, kNotEbml) };
      if (event.nothingToSave) return { error: failure(`tarvok-fix: ${name}: ${event.nothingToSave}: nothing written`, kNothingToSave) };
      if (event.memoryRanOut) {
        return { error: failure(`tarvok: ${name}: memory ran out while reading it; its tree is not printed`, kMemory) };
      }
      const readError = event.readError ?? source?.error;
      const error = readError ? failure(`cannot read ${name}: ${readError}`, kUnreadable) : undefined;
      return { done: true, error, finished: true };
    }
    default:
      return {};
  }
}

/**
 * Makes dump(), dumpChunks() and check() for a platform:
 *   newWorker(): a worker (driveWorker()), whose handler is also given
 *     { type: 'failed', message } when the worker dies
 *   parallelism: how many workers may run at once (the machine's cores)
 *   engine(): a Promise of the compiled engine (WebAssembly.Module)
 *   prepare(input, options): { input, name, source }: the worker's input
 *     ({ kind: 'path' | 'blob' | 'remote', ... }), the name to print, and for
 *     a remote input its source ({ length, read(position, n, into), close? })
 */
export function makeApi(platform) {
  const pool = new WorkerPool(platform.newWorker, platform.parallelism ?? 4);

  // The pieces of a job's output ({ type: 'dump' } or { type: 'check',
  // crc }) for an input, as the worker prints them.
  async function* run(input, options, job) {
    checkOptions(options);
    if (options.signal?.aborted) throw abortError(options.signal);
    yield* runPrepared(await platform.prepare(input, options), options, job);
  }

  // The same for an input that platform.prepare() gave.
  async function* runPrepared(prepared, options, job) {
    const { signal, memoryLimit, bytes: asBytes = false } = options;
    const module = await platform.engine();
    if (signal?.aborted) throw abortError(signal);
    const remote = prepared.input.kind === 'remote';
    const channel = makeChannel(remote);
    if (remote && channel === null) throw new Error('reading this input needs SharedArrayBuffer');
    let worker;
    try {
      worker = await pool.take(signal);
    } catch (error) {
      prepared.source?.close?.();
      throw error;
    }
    const events = new EventQueue();
    const onAbort = () => events.push({ type: 'abort' });
    signal?.addEventListener('abort', onAbort);
    const answer = remote ? readAnswerer(channel, prepared.source) : null;
    worker.onMessage((message) => (message.type === 'read' ? answer(message) : events.push(message)));
    worker.postMessage({ ...job, module, input: prepared.input, name: prepared.name, memoryLimit, channel });

    const decoder = asBytes ? null : new TextDecoder();
    let finished = false;
    try {
      for (;;) {
        const event = await events.next();
        if (event.type === 'abort') throw abortError(signal);
        if (event.type === 'output') {
          options.onOutput?.(event.file);
          continue;
        }
        const outcome = outcomeOf(event, prepared.name, prepared.source);
        finished = outcome.finished === true;
        if (outcome.piece) {
          yield decoder ? decoder.decode(outcome.piece, { stream: true }) : outcome.piece;
          if (channel) {
            Atomics.sub(channel.control, kInFlight, 1);
            Atomics.notify(channel.control, kInFlight);
          }
        }
        if (outcome.done && decoder) {
          const rest = decoder.decode();
          if (rest) yield rest;
        }
        if (outcome.error) throw outcome.error;
        if (outcome.done) return;
      }
    } finally {
      signal?.removeEventListener('abort', onAbort);
      prepared.source?.close?.();
      worker.onMessage(null);
      pool.giveBack(worker, finished);
    }
  }

  function dumpChunks(input, options = {}) {
    return run(input, options, { type: 'dump' });
  }

  async function dump(input, options = {}) {
    const pieces = [];
    for await (const piece of dumpChunks(input, { ...options, bytes: false })) pieces.push(piece);
    return pieces.join('');
  }

  async function check(input, options = {}) {
    const { crc = true } = options;
    if (typeof crc !== 'boolean') throw new TypeError('options.crc must be a boolean');
    const pieces = [];
    for await (const piece of run(input, { ...options, bytes: false }, { type: 'check', crc })) pieces.push(piece);
    return pieces.join('').split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  }

  function checkFixOptions(options) {
    if (options === null || typeof options !== 'object') throw new TypeError('options must be an object');
    if (options.crc !== undefined && typeof options.crc !== 'boolean') throw new TypeError('options.crc must be a boolean');
    const { crc, to, ...rest } = options;
    checkOptions(rest);
  }

  // The lines of a fix's plan, its head first, from the pieces the engine
  // gave; a recording's Clusters, which come as each ends, go to onCluster
  // as they come.
  async function planLines(pieces, onCluster) {
    const lines = [];
    let rest = '';
    for await (const piece of pieces) {
      const text = rest + piece;
      const end = text.lastIndexOf('\n');
      rest = text.slice(end + 1);
      for (const line of text.slice(0, end + 1).split('\n')) {
        if (line === '') continue;
        const parsed = JSON.parse(line);
        if (parsed.cluster !== undefined) onCluster?.(parsed.cluster);
        else lines.push(parsed);
      }
    }
    if (rest !== '') lines.push(JSON.parse(rest));
    return lines;
  }

  // A plan carried out by the platform (a Blob of slices in a browser, a
  // file or stream in Node.js), with what the fix changed; output: the copy
  // the engine wrote itself, where the plan says so ({"written":size}).
  async function carry([head, ...plan], input, options, output = null) {
    if (options.signal?.aborted) throw abortError(options.signal);
    const carried = await platform.carryOut(plan, input, { to: options.to, signal: options.signal, output });
    return { ...carried, changes: head.changes, lost: head.lost, damaged: head.damaged };
  }

  // The fix of an input: its plan from the engine, carried out. Where the
  // platform offers a file for the copy (a browser's, output.js), the engine
  // writes it there as it reads, unless toFile is false.
  async function fix(input, options = {}, toFile = true) {
    checkFixOptions(options);
    const { crc = false, to, ...rest } = options;
    const fixable = await platform.fixable(input, options);
    try {
      // The name says which input a failure is of: the path, or the caller's word.
      const name = rest.name ?? (typeof fixable.input === 'string' ? fixable.input : 'input');
      const session = toFile ? await platform.outputSession?.() : null;
      let output = null;
      let lines;
      try {
        lines = await planLines(run(fixable.input, { ...rest, name, bytes: false, onOutput: (file) => { output = file; } },
          { type: 'fix', crc, output: session ?? null }));
      } catch (error) {
        // The engine wrote the Clusters into the file as they ended, and the
        // rest could not follow (a write failed): without a file, it plans all.
        if (session && error.code === kReadAgain) return await fix(fixable.input, options, false);
        throw error;
      }
      // A copy said written that did not come: the fix runs again without a file.
      const written = writtenCopy(lines, output);
      if (written === null) return await fix(fixable.input, options, false);
      return await carry(lines, fixable.input, options, written ? output : null);
    } finally {
      await fixable.release?.();
    }
  }

  // The plan of a recording read as it is made (fixer.js), its Clusters
  // handed to onCluster as each ends; the copy, where the engine wrote it,
  // to onOutput.
  async function planOf(prepared, { crc = false, to, ...rest }, growing, onCluster, onOutput) {
    const session = await platform.outputSession?.();
    return planLines(runPrepared(prepared, { ...rest, bytes: false, onOutput },
      { type: 'fix', crc, growing, output: session ?? null }), onCluster);
  }

  const createFixer = makeCreateFixer({ keeper: platform.keeper, planOf, carry, fix, checkFixOptions });
  return { dump, dumpChunks, check, fix, createFixer, isStream };
}

export { isStream };

// The API, the same in Node.js and browsers: each dump runs in a worker
// (platform.newWorker()), which reads its input as the engine asks, and
// hands the dump back in pieces. A platform (node.js, browser.js) says how
// to start workers, load the engine and reach each kind of input.
import { kAnswered, kCount, kInFlight, kState, makeChannel } from './channel.js';

// Errors carry a code: an input that cannot be read, and memory running out.
export const kUnreadable = 'ERR_TARVOK_UNREADABLE';
export const kMemory = 'ERR_TARVOK_MEMORY';

function failure(message, code) {
  const error = new Error(message);
  error.code = code;
  return error;
}

function abortError(signal) {
  const reason = signal.reason;
  if (reason instanceof Error && reason.name === 'AbortError') return reason;
  return new DOMException('The dump was cancelled', 'AbortError');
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

/**
 * Makes dump() and dumpChunks() for a platform:
 *   newWorker(): a worker: { postMessage, onMessage(handler), terminate(), idle(), busy() }, whose
 *     handler is also given { type: 'failed', message } when the worker dies
 *   engine(): a Promise of the compiled engine (WebAssembly.Module)
 *   prepare(input, options): { input, name, source }: the worker's input
 *     ({ kind: 'path' | 'blob' | 'remote', ... }), the name to print, and for
 *     a remote input its source ({ length, read(position, n, into), close? })
 */
export function makeApi(platform) {
  const idle = [];  // workers that finished a dump well, kept for the next one
  const kIdleWorkers = 2;

  function takeWorker() {
    const worker = idle.pop() ?? platform.newWorker();
    worker.busy?.();
    return worker;
  }
  function giveBack(worker) {
    if (idle.length < kIdleWorkers) {
      worker.idle?.();
      idle.push(worker);
    } else {
      worker.terminate();
    }
  }

  async function* dumpChunks(input, options = {}) {
    const { signal, memoryLimit, bytes: asBytes = false } = options;
    if (signal?.aborted) throw abortError(signal);
    const prepared = await platform.prepare(input, options);
    const module = await platform.engine();
    if (signal?.aborted) throw abortError(signal);
    const remote = prepared.input.kind === 'remote';
    const channel = makeChannel(remote);
    if (remote && channel === null) throw new Error('reading this input needs SharedArrayBuffer');
    const worker = takeWorker();

    // Events from the worker and the signal, taken in order.
    const events = [];
    let wake = null;
    const push = (event) => {
      events.push(event);
      if (wake) wake();
    };
    const next = async () => {
      while (events.length === 0) await new Promise((resolve) => { wake = resolve; });
      wake = null;
      return events.shift();
    };
    const onAbort = () => push({ type: 'abort' });
    signal?.addEventListener('abort', onAbort);

    // A remote read is answered at once, whether or not the dump's pieces
    // are being taken.
    const answer = async ({ position, n }) => {
      let count;
      try {
        count = await prepared.source.read(position, n, new Uint8Array(channel.data, 0, n));
      } catch (error) {
        prepared.source.error = error.message || String(error);
        count = -1;
      }
      Atomics.store(channel.control, kCount, count);
      Atomics.store(channel.control, kState, kAnswered);
      Atomics.notify(channel.control, kState);
    };
    worker.onMessage((message) => (message.type === 'read' ? answer(message) : push(message)));
    worker.postMessage({ type: 'dump', module, input: prepared.input, name: prepared.name, memoryLimit, channel });

    const decoder = asBytes ? null : new TextDecoder();
    let finished = false;
    try {
      for (;;) {
        const event = await next();
        if (event.type === 'abort') throw abortError(signal);
        if (event.type === 'piece') {
          yield decoder ? decoder.decode(event.bytes, { stream: true }) : event.bytes;
          if (channel) {
            Atomics.sub(channel.control, kInFlight, 1);
            Atomics.notify(channel.control, kInFlight);
          }
        } else if (event.type === 'failed') {
          // The worker died (it is not used again): no hang, an error.
          throw new Error(`tarvok: the engine failed while reading ${prepared.name}: ${event.message}`);
        } else if (event.type === 'unreadable') {
          finished = true;
          throw failure(`cannot read ${prepared.name}: ${event.message}`, kUnreadable);
        } else if (event.type === 'done') {
          const readError = event.readError ?? prepared.source?.error;
          if (event.elements < 0) {
            throw failure(`tarvok: ${prepared.name}: memory ran out while reading it; its tree is not printed`, kMemory);
          }
          finished = true;
          if (decoder) {
            const rest = decoder.decode();
            if (rest) yield rest;
          }
          if (readError) throw failure(`cannot read ${prepared.name}: ${readError}`, kUnreadable);
          return;
        }
      }
    } finally {
      signal?.removeEventListener('abort', onAbort);
      prepared.source?.close?.();
      worker.onMessage(null);
      // A worker whose dump ended early, or whose memory grew to its
      // limit, is not used again.
      if (finished) giveBack(worker);
      else worker.terminate();
    }
  }

  async function dump(input, options = {}) {
    const pieces = [];
    for await (const piece of dumpChunks(input, { ...options, bytes: false })) pieces.push(piece);
    return pieces.join('');
  }

  return { dump, dumpChunks, isStream };
}

export { isStream };

// tarvok for browsers. Each dump runs in a Web Worker, which reads a File or
// Blob itself, a slice at a time. Bytes become a Blob. A stream is read here
// as the worker asks for it where the page is cross-origin isolated (the
// worker waits on shared memory); elsewhere its chunks are gathered into a
// Blob, which the browser may keep on disk, and the dump starts at its end.
import { driveWorker, isStream, makeApi, named, streamSource } from './client.js';
import { hasSharedMemory } from './channel.js';
import { outputSession } from './output.js';

let compiled = null;
// Where the worker (worker-browser.js) and the engine (tarvok-engine.wasm)
// are served from: beside this module, unless configure() says otherwise.
let assets = null;
const assetUrl = (name) => new URL(name, assets ?? import.meta.url);

/**
 * Sets where tarvok's worker and engine files are served from, for a
 * bundler that moves this module away from them (esbuild: see README).
 * @param {{ assets?: string | URL }} options assets: a folder's URL, which
 *   may be relative to the page
 */
export function configure({ assets: folder } = {}) {
  assets = folder === undefined ? null : new URL(folder, globalThis.document?.baseURI ?? self.location.href);
  compiled = null;
}

function engine() {
  compiled ??= (async () => {
    const response = await fetch(assetUrl('./tarvok-engine.wasm'));
    if (!response.ok) throw new Error(`cannot load tarvok's engine: ${response.status} ${response.statusText}`);
    // Compiled as it arrives where the server says application/wasm.
    if (typeof WebAssembly.compileStreaming === 'function' && response.headers.get('content-type') === 'application/wasm') {
      return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
  })();
  return compiled;
}

function newWorker() {
  const worker = new Worker(assetUrl('./worker-browser.js'), { type: 'module' });
  const driven = driveWorker(worker);
  worker.onmessage = (event) => driven.deliver(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    driven.deliver({ type: 'failed', message: event.message || 'an error in its worker' });
  };
  return driven;
}

async function gather(input) {
  const parts = [];
  const source = streamSource(input);
  for (;;) {
    const part = new Uint8Array(1 << 20);
    const got = await source.read(0, part.length, part);
    if (got === 0) return new Blob(parts);
    parts.push(part.subarray(0, got));
  }
}

async function prepare(input, options) {
  if (input instanceof Blob) return { input: { kind: 'blob', blob: input }, name: named(options, input.name, 'Blobs') };
  if (input instanceof ArrayBuffer || ArrayBuffer.isView(input)) {
    const name = named(options, undefined, 'bytes');
    const blob = new Blob([input instanceof ArrayBuffer ? input : new Uint8Array(input.buffer, input.byteOffset, input.byteLength)]);
    return { input: { kind: 'blob', blob }, name };
  }
  if (isStream(input)) {
    const name = named(options, undefined, 'streams');
    if (hasSharedMemory()) return { input: { kind: 'remote', length: -1 }, name, source: streamSource(input) };
    return { input: { kind: 'blob', blob: await gather(input), stream: true }, name };
  }
  if (typeof input === 'string') throw new TypeError('a path can be read in Node.js only: give a File or Blob');
  throw new TypeError('tarvok reads a Blob or File, bytes (Uint8Array, ArrayBuffer) or a stream');
}

// A fix reads its input twice: a stream is gathered into a Blob first.
async function fixable(input) {
  return { input: isStream(input) ? await gather(input) : input };
}

// A piece's new bytes, from their base64 (the Cues of a long recording
// take hundreds of kB).
function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let k = 0; k < text.length; k += 1) bytes[k] = text.charCodeAt(k);
  return bytes;
}

// A plan carried out as a Blob: slices of the input between new bytes; or,
// where the engine wrote the copy (output, a File of the origin's private
// file system), that file, with the input's type.
async function carryOut(plan, input, { output } = {}) {
  if (output) return { blob: new Blob([output], { type: (input instanceof Blob && input.type) || 'video/webm' }) };
  const whole = input instanceof Blob ? input
    : new Blob([input instanceof ArrayBuffer ? input : new Uint8Array(input.buffer, input.byteOffset, input.byteLength)]);
  const parts = plan.map((piece) => {
    if (piece.blob !== undefined) return piece.blob;  // a recording's Clusters, carried out as they came
    return piece.bytes !== undefined ? bytesOf(piece.bytes) : whole.slice(piece.copy[0], piece.copy[0] + piece.copy[1]);
  });
  return { blob: new Blob(parts, { type: whole.type || 'video/webm' }) };
}

// A recording's chunks, kept as Blobs (which the browser holds, on disk
// where they are large): bytes become a Blob at once, so that the caller
// may reuse them.
function keeper(options) {
  const chunks = [];
  const starts = [];
  const held = joiner();  // the chunks, joined as they come
  // The slices of the chunks that hold n bytes at position.
  const slicesOf = (position, n) => {
    const slices = [];
    for (let k = Math.max(0, upperBound(starts, position) - 1), done = 0; done < n && k < chunks.length; k += 1) {
      const from = position + done - starts[k];
      const slice = chunks[k].slice(from, Math.min(chunks[k].size, from + n - done));
      slices.push(slice);
      done += slice.size;
    }
    return slices;
  };
  const kept = {
    size: 0,
    onGrow: null,
    add(chunk) {
      if (!(chunk instanceof Blob) && !(chunk instanceof ArrayBuffer) && !ArrayBuffer.isView(chunk)) {
        throw new TypeError('a chunk is a Blob or bytes (Uint8Array, ArrayBuffer)');
      }
      const blob = chunk instanceof Blob ? chunk : new Blob([chunk]);
      if (blob.size === 0) return Promise.resolve();
      starts.push(kept.size);
      chunks.push(blob);
      held.add([blob]);
      kept.size += blob.size;
      kept.onGrow?.();
      return Promise.resolve();
    },
    settled: async () => {},
    // Up to n bytes at position, from the chunks that hold them.
    async read(position, n, into) {
      let done = 0;
      for (const slice of slicesOf(position, n)) {
        into.set(new Uint8Array(await slice.arrayBuffer()), done);
        done += slice.size;
      }
      return done;
    },
    whole: async () => new Blob(held.blobs(), { type: kept.type() }),
    empty: () => new Blob([], { type: kept.type() }),
    type: () => options.type ?? chunks[0]?.type ?? 'video/webm',
    release: async () => {},
    // The Clusters' pieces as the engine hands them over, made Blobs at
    // once, slices of the chunks and new bytes, joined as they come: at
    // finish() they are ready.
    streamed() {
      const clusters = joiner();
      return {
        add(pieces) {
          clusters.add(pieces.map((piece) => (piece.bytes !== undefined ? [bytesOf(piece.bytes)]
            : slicesOf(piece.copy[0], piece.copy[1]))).flat());
        },
        parts: () => clusters.blobs().map((blob) => ({ blob })),
        blobOf: (position, n) => new Blob(slicesOf(position, n)),
      };
    },
  };
  return kept;
}

// Blob parts joined a few hundred at a time, as they come: a Blob of tens
// of thousands of parts takes seconds to make, one of a few hundred
// Blobs does not.
function joiner() {
  const joined = [];
  let parts = [];
  return {
    add(more) {
      parts.push(...more);
      if (parts.length >= kPartsJoined) {
        joined.push(new Blob(parts));
        parts = [];
      }
    },
    blobs: () => [...joined, new Blob(parts)],
  };
}

// How many Blob parts are joined into one.
const kPartsJoined = 512;

// The number of values in sorted that are at most value.
function upperBound(sorted, value) {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] <= value) low = middle + 1;
    else high = middle;
  }
  return low;
}

const api = makeApi({ newWorker, engine, prepare, fixable, carryOut, keeper, outputSession,
  parallelism: globalThis.navigator?.hardwareConcurrency || 4 });

/**
 * The whole dump of an input, as the tarvok program prints it.
 * @param {Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').DumpOptions} [options]
 * @returns {Promise<string>}
 */
export const dump = api.dump;

/**
 * The dump of an input in pieces, as it is printed.
 * @param {Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').DumpOptions} [options]
 * @returns {AsyncIterable<string>}
 */
export const dumpChunks = api.dumpChunks;

/**
 * What is wrong with an input, and where: the findings of tarvok-check
 * --json, in file order.
 * @param {Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').CheckOptions} [options]
 * @returns {Promise<import('./index').Finding[]>}
 */
export const check = api.check;

/**
 * A sound, seekable copy of an input, as tarvok-fix writes it: a Blob of
 * slices of the input and new bytes (the input is not read whole), its
 * changes as tarvok-fix --json says them, lost: whether damage was left
 * out, and damaged: whether the input was damaged (damage left out, or a
 * CRC-32 that does not match, kept).
 * @param {Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').FixOptions} [options]
 * @returns {Promise<{blob: Blob, changes: import('./index').FixChange[], lost: boolean, damaged: boolean}>}
 */
export const fix = api.fix;

/**
 * A fix that reads a recording as it is made: push() each chunk as
 * MediaRecorder's dataavailable gives it (a Blob) or as a stream gives it
 * (bytes); finish() resolves to what fix() gives for the whole recording,
 * byte for byte. Where the page is cross-origin isolated the chunks are
 * read as they come, so that finish() has only the new heads left to
 * write; elsewhere they are read at finish().
 * @param {import('./index').FixerOptions} [options]
 * @returns {import('./index').Fixer}
 */
export const createFixer = api.createFixer;

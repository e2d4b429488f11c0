// tarvok for Node.js. Each dump runs in a worker thread: paths are read
// there with positioned reads; Blobs, bytes and streams are read here as the
// worker asks for them.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pipeline } from 'node:stream/promises';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';

import { abortError, blobSource, bytesSource, driveWorker, isStream, makeApi, named, streamSource } from './client.js';

let compiled = null;

function engine() {
  compiled ??= fs.promises.readFile(new URL('./tarvok-engine.wasm', import.meta.url)).then((bytes) => WebAssembly.compile(bytes));
  return compiled;
}

function newWorker() {
  const worker = new Worker(new URL('./worker-node.js', import.meta.url));
  // An idle worker does not keep the process alive.
  const driven = driveWorker(worker, { idle: () => worker.unref(), busy: () => worker.ref() });
  worker.on('message', (message) => driven.deliver(message));
  worker.on('error', (error) => driven.deliver({ type: 'failed', message: error.message }));
  worker.on('exit', (code) => driven.deliver({ type: 'failed', message: `its worker stopped (exit code ${code})` }));
  return driven;
}

async function prepare(input, options) {
  if (typeof input === 'string' || input instanceof URL) {
    const path = input instanceof URL ? fileURLToPath(input) : input;
    return { input: { kind: 'path', path }, name: named(options, String(input), 'paths') };
  }
  if (input?.kind === 'stdin') return { input: { kind: 'path', fd: 0 }, name: named(options, '-', 'standard input') };
  if (typeof Blob === 'function' && input instanceof Blob) {
    return { input: { kind: 'remote', length: input.size }, name: named(options, input.name, 'Blobs'), source: blobSource(input) };
  }
  if (input instanceof ArrayBuffer || ArrayBuffer.isView(input)) {
    const source = bytesSource(input);
    return { input: { kind: 'remote', length: source.length }, name: named(options, undefined, 'bytes'), source };
  }
  if (isStream(input)) {
    // An fs.ReadStream has the path it reads.
    const path = typeof input.path === 'string' ? input.path : input.path instanceof Buffer ? input.path.toString() : undefined;
    return { input: { kind: 'remote', length: -1 }, name: named(options, path, 'streams'), source: streamSource(input) };
  }
  throw new TypeError('tarvok reads a path, a Blob or File, bytes (Uint8Array, ArrayBuffer) or a stream');
}

// A fix reads its input twice: a stream (standard input among them) is kept
// in a temporary file first.
async function fixable(input) {
  if (!isStream(input) && input?.kind !== 'stdin') return { input };
  const folder = await fs.promises.mkdtemp(path.join(os.tmpdir(), 'tarvok-fix-'));
  const kept = path.join(folder, 'input');
  const source = input?.kind === 'stdin' ? process.stdin : input;
  await pipeline(typeof source.pipe === 'function' ? source : (async function* () { for await (const chunk of source) yield chunk; })(),
    fs.createWriteStream(kept));
  return { input: kept, release: () => fs.promises.rm(folder, { recursive: true, force: true }) };
}

// The bytes of the input's ranges: a path is read 8 MiB at a time and kept
// while the plan's ranges fall in what was read (they come in file order,
// a few bytes between them), so that a plan of many pieces costs few reads.
const kWindow = 8 << 20;
function pieceReader(input) {
  if (typeof input === 'string' || input instanceof URL) {
    const opened = fs.promises.open(input instanceof URL ? fileURLToPath(input) : input, 'r');
    let window = Buffer.alloc(0);
    let windowAt = 0;
    return {
      async *copy(offset, length) {
        const handle = await opened;
        for (let done = 0; done < length;) {
          const at = offset + done;
          if (at < windowAt || at >= windowAt + window.length) {
            const buffer = Buffer.allocUnsafe(kWindow);
            const { bytesRead } = await handle.read(buffer, 0, kWindow, at);
            if (bytesRead === 0) throw new Error('the input ended before its plan did');
            window = buffer.subarray(0, bytesRead);
            windowAt = at;
          }
          const from = at - windowAt;
          const take = Math.min(length - done, window.length - from);
          yield window.subarray(from, from + take);
          done += take;
        }
      },
      close: async () => (await opened).close(),
    };
  }
  if (typeof Blob === 'function' && input instanceof Blob) {
    return { async *copy(offset, length) { yield new Uint8Array(await input.slice(offset, offset + length).arrayBuffer()); } };
  }
  const bytes = input instanceof ArrayBuffer ? new Uint8Array(input) : new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  return { async *copy(offset, length) { yield bytes.subarray(offset, offset + length); } };
}

// Waits until out can take more, or fails with its error.
function drained(out) {
  return new Promise((resolve, reject) => {
    const done = (error) => {
      out.off('drain', done);
      out.off('error', done);
      if (error) reject(error);
      else resolve();
    };
    out.on('drain', done);
    out.on('error', done);
  });
}

// Where a fix goes: a path or a writable stream.
function checkTarget(to) {
  const isPath = typeof to === 'string' || to instanceof URL;
  if (!isPath && !(to && typeof to.write === 'function')) throw new TypeError('options.to must be a path or a writable stream');
}

// Carries a plan out into to (a path, written through a temporary file
// beside it and renamed at the end, or a writable stream), the pieces
// gathered into writes of 8 MiB, each byte copied once.
async function carryOut(plan, input, { to, signal }) {
  const isPath = typeof to === 'string' || to instanceof URL;
  checkTarget(to);
  const target = isPath ? (to instanceof URL ? fileURLToPath(to) : to) : null;
  const temporary = isPath ? path.join(path.dirname(target), `.${path.basename(target)}.tarvok-fix-${process.pid}-${Date.now()}`) : null;
  const reader = pieceReader(input);
  let handle = null;
  let buffer = Buffer.allocUnsafe(kWindow);
  let filled = 0;
  const flush = async () => {
    if (filled === 0) return;
    if (signal?.aborted) throw abortError(signal);
    const bytes = buffer.subarray(0, filled);
    if (handle) {
      for (let done = 0; done < bytes.length;) done += (await handle.write(bytes, done, bytes.length - done)).bytesWritten;
    } else {
      const more = to.write(bytes);
      buffer = Buffer.allocUnsafe(kWindow);  // the stream keeps the one it took
      if (!more) await drained(to);
    }
    filled = 0;
  };
  const write = async (bytes) => {
    for (let done = 0; done < bytes.length;) {
      const take = Math.min(bytes.length - done, buffer.length - filled);
      buffer.set(bytes.subarray(done, done + take), filled);
      filled += take;
      done += take;
      if (filled === buffer.length) await flush();
    }
  };
  try {
    if (isPath) handle = await fs.promises.open(temporary, 'wx');
    for (const piece of plan) {
      if (piece.bytes !== undefined) await write(Buffer.from(piece.bytes, 'base64'));
      else for await (const bytes of reader.copy(piece.copy[0], piece.copy[1])) await write(bytes);
    }
    await flush();
    if (isPath) {
      await handle.close();
      handle = null;
      await fs.promises.rename(temporary, target);
    }
    return {};
  } catch (error) {
    if (isPath) {
      await handle?.close().catch(() => {});
      await fs.promises.rm(temporary, { force: true });
    }
    throw error;
  } finally {
    await reader.close?.();
  }
}

// A recording's chunks, kept in a temporary file as they come (written in
// the order they came), so that memory does not grow with the recording.
function keeper() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvok-fixer-'));
  const file = path.join(folder, 'recording');
  const opened = fs.promises.open(file, 'w+');
  let written = Promise.resolve();
  let failed = null;
  const kept = {
    size: 0,
    onGrow: null,
    add(chunk) {
      const isBlob = typeof Blob === 'function' && chunk instanceof Blob;
      if (!isBlob && !(chunk instanceof ArrayBuffer) && !ArrayBuffer.isView(chunk)) {
        throw new TypeError('a chunk is a Blob or bytes (Uint8Array, ArrayBuffer, Buffer)');
      }
      // A copy of bytes, which the caller may reuse.
      const bytes = isBlob ? chunk.arrayBuffer().then((buffer) => new Uint8Array(buffer))
        : Promise.resolve(new Uint8Array(chunk instanceof ArrayBuffer ? chunk.slice(0) : chunk.buffer.slice(chunk.byteOffset, chunk.byteOffset + chunk.byteLength)));
      written = written.then(async () => {
        if (failed) return;
        const handle = await opened;
        const data = await bytes;
        for (let done = 0; done < data.length;) done += (await handle.write(data, done, data.length - done, kept.size + done)).bytesWritten;
        kept.size += data.length;
        kept.onGrow?.();
      }).catch((error) => { failed = error; });
      return written;
    },
    async settled() {
      await written;
      if (failed) throw failed;
    },
    async read(position, n, into) {
      const { bytesRead } = await (await opened).read(into, 0, n, position);
      return bytesRead;
    },
    async whole() {
      await kept.settled();
      return file;
    },
    async release() {
      await (await opened).close().catch(() => {});
      await fs.promises.rm(folder, { recursive: true, force: true });
    },
  };
  return kept;
}

const api = makeApi({ newWorker, engine, prepare, fixable, carryOut, keeper, parallelism: os.availableParallelism() });

/**
 * The whole dump of an input, as the tarvok program prints it.
 * @param {string | URL | Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').DumpOptions} [options]
 * @returns {Promise<string>}
 */
export const dump = api.dump;

/**
 * The dump of an input in pieces, as it is printed.
 * @param {string | URL | Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').DumpOptions} [options]
 * @returns {AsyncIterable<string>}
 */
export const dumpChunks = api.dumpChunks;

/**
 * What is wrong with an input, and where: the findings of tarvok-check
 * --json, in file order.
 * @param {string | URL | Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').CheckOptions} [options]
 * @returns {Promise<import('./index').Finding[]>}
 */
export const check = api.check;

/**
 * A sound, seekable copy of an input, as tarvok-fix writes it, written to
 * options.to (a path, through a temporary file renamed at the end, or a
 * writable stream): its changes as tarvok-fix --json says them, lost:
 * whether damage was left out, and damaged: whether the input was damaged
 * (damage left out, or a CRC-32 that does not match, kept).
 * @param {string | URL | Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').FixOptions & { to: string | URL | NodeJS.WritableStream }} options
 * @returns {Promise<{changes: import('./index').FixChange[], lost: boolean, damaged: boolean}>}
 */
export const fix = api.fix;

/**
 * A fix that reads a recording as it is made: push() each chunk (bytes, or
 * a Blob) as it comes, and finish() writes what fix() writes for the whole
 * recording to options.to, byte for byte, and resolves as fix() does. The
 * chunks wait in a temporary file, read by the engine as they come.
 * @param {import('./index').FixerOptions & { to: string | URL | NodeJS.WritableStream }} options
 * @returns {import('./index').Fixer}
 */
export function createFixer(options = {}) {
  checkTarget(options?.to);  // before the recording, not at its end
  return api.createFixer(options);
}

/**
 * Where a browser serves tarvok's worker and engine from: nothing to set in
 * Node.js, which reads them beside this module.
 * @param {{ assets?: string | URL }} [options]
 */
export function configure(options = {}) {
  void options;
}

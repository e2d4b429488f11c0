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

// The bytes of a piece of the plan: new, or a range of the input.
function pieceReader(input) {
  if (typeof input === 'string' || input instanceof URL) {
    const opened = fs.promises.open(input instanceof URL ? fileURLToPath(input) : input, 'r');
    return {
      async *copy(offset, length) {
        const handle = await opened;
        const buffer = Buffer.allocUnsafe(Math.min(length, 8 << 20));
        for (let done = 0; done < length;) {
          const { bytesRead } = await handle.read(buffer, 0, Math.min(buffer.length, length - done), offset + done);
          if (bytesRead === 0) throw new Error('the input ended before its plan did');
          yield buffer.subarray(0, bytesRead);
          done += bytesRead;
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

// Carries a plan out into to (a path, written through a temporary file
// beside it and renamed at the end, or a writable stream).
async function carryOut(plan, input, { to, signal }) {
  const isPath = typeof to === 'string' || to instanceof URL;
  if (!isPath && !(to && typeof to.write === 'function')) throw new TypeError('options.to must be a path or a writable stream');
  const target = isPath ? (to instanceof URL ? fileURLToPath(to) : to) : null;
  const temporary = isPath ? path.join(path.dirname(target), `.${path.basename(target)}.tarvok-fix-${process.pid}-${Date.now()}`) : null;
  const out = isPath ? fs.createWriteStream(temporary, { flags: 'wx' }) : to;
  const reader = pieceReader(input);
  try {
    await new Promise((resolve, reject) => {
      if (!isPath) return resolve();
      out.once('open', resolve);
      out.once('error', reject);
    });
    const write = async (bytes) => {
      if (signal?.aborted) throw abortError(signal);
      if (!out.write(bytes)) await new Promise((resolve, reject) => { out.once('drain', resolve); out.once('error', reject); });
    };
    for (const piece of plan) {
      if (piece.bytes !== undefined) await write(Buffer.from(piece.bytes, 'base64'));
      else for await (const bytes of reader.copy(piece.copy[0], piece.copy[1])) await write(Buffer.from(bytes));
    }
    if (isPath) {
      await new Promise((resolve, reject) => out.end((error) => (error ? reject(error) : resolve())));
      await fs.promises.rename(temporary, target);
    }
    return {};
  } catch (error) {
    if (isPath) {
      out.destroy();
      await fs.promises.rm(temporary, { force: true });
    }
    throw error;
  } finally {
    await reader.close?.();
  }
}

const api = makeApi({ newWorker, engine, prepare, fixable, carryOut, parallelism: os.availableParallelism() });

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
 * writable stream): its changes as tarvok-fix --json says them, and lost:
 * whether damage was left out.
 * @param {string | URL | Blob | ArrayBuffer | ArrayBufferView | ReadableStream | AsyncIterable<Uint8Array>} input
 * @param {import('./index').FixOptions & { to: string | URL | NodeJS.WritableStream }} options
 * @returns {Promise<{changes: import('./index').FixChange[], lost: boolean}>}
 */
export const fix = api.fix;

/**
 * Where a browser serves tarvok's worker and engine from: nothing to set in
 * Node.js, which reads them beside this module.
 * @param {{ assets?: string | URL }} [options]
 */
export function configure(options = {}) {
  void options;
}

// tarvok for Node.js. Each dump runs in a worker thread: paths are read
// there with positioned reads; Blobs, bytes and streams are read here as the
// worker asks for them.
import fs from 'node:fs';
import os from 'node:os';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';

import { blobSource, bytesSource, driveWorker, isStream, makeApi, named, streamSource } from './client.js';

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

const api = makeApi({ newWorker, engine, prepare, parallelism: os.availableParallelism() });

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
 * Where a browser serves tarvok's worker and engine from: nothing to set in
 * Node.js, which reads them beside this module.
 * @param {{ assets?: string | URL }} [options]
 */
export function configure(options = {}) {
  void options;
}

// Runs tarvok's engine, the reader compiled to WebAssembly, on one input:
// the code that the npm package's workers and the web page's worker share.
// The engine reads its input through input.read() as it goes, never more
// than it needs, and hands the dump over in pieces through write().
import createTarvokEngine from './tarvok-engine.js';
import { kCompactHeaders, kFixNoBlocks, kFixNoTracks, kTellFindings, kTellPlaces, kVerifyCrc } from './codes.js';

const kWasmPage = 65536;
// The engine starts with 16 MiB (what it was built for) and grows to its
// limit, at most the 4 GiB of a 32-bit WebAssembly memory.
const kInitialPages = 256;
const kMaxPages = 65536;

// A new instance of the engine, which nothing else shares, with the hooks
// through which it reaches its host.
function instantiate(module, maximumPages, hooks = {}) {
  return createTarvokEngine({
    wasmMemory: new WebAssembly.Memory({ initial: kInitialPages, maximum: maximumPages }),
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
    // The .wasm is compiled already: nothing is fetched.
    locateFile: (file) => file,
    print: () => {},
    printErr: () => {},
    ...hooks,
  });
}

/**
 * The header text of each definition, by its code, as the engine prints
 * it: what a compact header (0 and the code) stands for; null for a code
 * that names no definition.
 * @param {WebAssembly.Module} module the compiled engine
 * @returns {Promise<(string | null)[]>}
 */
export async function headerTexts(module) {
  const engine = await instantiate(module, kInitialPages);
  const headers = [];
  for (let code = 0; code < 256; code += 1) headers.push(engine.ccall('tarvok_header', 'string', ['number'], [code]) || null);
  return headers;
}

/** The name of each kind of finding by its code in the page's marks (null for none). */
export async function findingKindNames(module) {
  const engine = await instantiate(module, kInitialPages);
  const kinds = [];
  for (let code = 0; code < 64; code += 1) kinds.push(engine.ccall('tarvok_kind_name', 'string', ['number'], [code]) || null);
  return kinds;
}

/** The names of the kinds of findings that tarvok-fix mends. */
export async function fixedKindNames(module) {
  const engine = await instantiate(module, kInitialPages);
  const kinds = [];
  for (let code = 1; code < 64; code += 1) {
    const name = engine.ccall('tarvok_kind_name', 'string', ['number'], [code]);
    if (name && engine.ccall('tarvok_kind_fixes', 'number', ['number'], [code]) === 1) kinds.push(name);
  }
  return kinds;
}

/**
 * Dumps one input with a new instance of the engine.
 * @param {WebAssembly.Module} module the compiled engine
 * @param {{length: number, read(heap: Uint8Array, at: number, n: number, position: number): number}} input
 *   length is -1 for a stream; read() copies up to n bytes at position into
 *   heap from at on and returns how many: 0 at the end, -1 on an error.
 * @param {(piece: Uint8Array) => void} write takes a piece of the dump, a
 *   view that is valid only during the call
 * @param {{name: string, compact?: boolean, memoryLimit?: number,
 *   places?: (kind: number, bytes: Uint8Array) => void}} options
 *   compact: element headers as two bytes (0 and the definition's code);
 *   places: takes the records of where things lie
 *   (web/tarvok_page_places.h), views valid only during the call;
 *   findings: takes, after the dump, what tarvok-check --json says of the
 *   same pass (text), with verifyCrc every CRC-32 verified
 * @returns {Promise<number>} the number of elements (with places, else 0),
 *   or -1 when memory ran out while the input was read
 */
export async function runEngine(module, input, write, { name, compact = false, memoryLimit, places, findings, verifyCrc = false }) {
  const engine = await engineFor(module, input, write, memoryLimit, places, findings);
  const flags = (compact ? kCompactHeaders : 0) | (places ? kTellPlaces : 0) | (findings ? kTellFindings : 0) |
    (findings && verifyCrc ? kVerifyCrc : 0);
  return engine.ccall('tarvok_dump', 'number', ['number', 'string', 'number'], [0, name, flags]);
}

/**
 * What is wrong with one input, as `tarvok-check --json` prints it: write()
 * takes the findings' JSON lines (with name as their path).
 * @param {WebAssembly.Module} module the compiled engine
 * @param {object} input as for runEngine
 * @param {(piece: Uint8Array) => void} write
 * @param {{name: string, crc?: boolean, memoryLimit?: number}} options
 *   crc: verify every CRC-32, which reads every byte (default true)
 * @returns {Promise<number>} the number of findings, -1 when memory ran out
 *   while the input was read, -2 when it cannot be read
 */
export async function runCheck(module, input, write, { name, crc = true, memoryLimit }) {
  const engine = await engineFor(module, input, write, memoryLimit);
  return engine.ccall('tarvok_check', 'number', ['number', 'string', 'number'], [0, name, crc ? 1 : 0]);
}

/**
 * The fix of one input, as `tarvok-fix` plans it: write() takes the plan's
 * JSON lines (web/tarvok_engine.cpp, tarvok_fix).
 * @param {WebAssembly.Module} module the compiled engine
 * @param {object} input as for runEngine; it must have a length
 * @param {(piece: Uint8Array) => void} write
 * @param {{crc?: boolean, memoryLimit?: number, growing?: boolean, output?: object}} options
 *   crc: a fresh CRC-32 for the masters it rewrites that had none; growing:
 *   the input is a recording read as it is made (no length; read again at
 *   any place it has reached); output: a file the engine writes the fixed
 *   copy into where it can (output.js, outputWriter's hooks), in the place
 *   of the plan's pieces
 * @returns {Promise<number>} the number of pieces, or a negative code
 *   (kFix... in codes.js: memory, unreadable, a stream, not EBML, no Tracks,
 *   no block)
 */
export async function runFix(module, input, write, { crc = false, memoryLimit, growing = false, output }) {
  const engine = await engineFor(module, input, write, memoryLimit, undefined, undefined, output);
  return engine.ccall('tarvok_fix', 'number', ['number', 'number', 'number', 'number'],
    [0, crc ? 1 : 0, growing ? 1 : 0, output ? 1 : 0]);
}

/** Why a fix that returned code wrote nothing, in tarvok-fix's words; null for another code. */
export function fixRefusal(code) {
  if (code === kFixNoTracks) return 'no Tracks could be read, so no copy could be played';
  if (code === kFixNoBlocks) return 'no block of a declared track could be read';
  return null;
}

// A new instance of the engine that reads input and writes through write.
function engineFor(module, input, write, memoryLimit, places, findings, output) {
  const maximum = Math.max(kInitialPages, Math.min(kMaxPages, Math.floor((memoryLimit ?? Infinity) / kWasmPage)));
  return instantiate(module, maximum, {
    tarvokLength: () => input.length,
    tarvokRead: (source, heap, at, n, position) => input.read(heap, at, n, position),
    tarvokWrite: write,
    tarvokPlaces: places,
    tarvokFindings: findings && ((bytes) => findings(new TextDecoder().decode(bytes))),
    tarvokOutput: output,
  });
}

// The page's dump runs here, off the page's thread, with the engine that
// the npm package runs (js/engine.js). It reads each File through
// Blob.slice as the engine asks, so only the bytes it reads are loaded, and
// hands over the dump in chunks as it prints it, with the records of where
// things lie. Messages from the page:
//   { files, module, memoryLimit }     dump these Files with the compiled engine
//   { verify, index, module, memoryLimit }  find what is wrong with the File verify (the
//                                       index-th picked), every CRC-32 verified
// Messages to the page:
//   { type: 'headers', headers, kinds }  the text of each compact code, by code;
//                                       the name of each kind of finding, by its code in the marks
//   { type: 'file', index }             the next file's part of the dump begins
//   { type: 'progress', read }          bytes of the files read so far
//   { type: 'chunk', bytes }            the next piece of the dump (transferred); a
//                                       header's two bytes are never split
//   { type: 'places', kind, bytes }     the next piece of a stream of places
//                                       (web/tarvok_page_places.h), transferred
//   { type: 'findings', index, text, verified }  what tarvok-check --json says of the
//                                       file (text), its CRC-32s verified or not
//   { type: 'fileDone', index, elements }  elements: -1 when memory ran out
//   { type: 'done', elements, milliseconds }
//   { type: 'error', message, memory }  memory: true when memory ran out
import { blobInput } from '../js/blob-input.js';
import { findingKindNames, fixRefusal, fixedKindNames, headerTexts, runCheck, runEngine, runFix } from '../js/engine.js';
import { kFixMemory, kFixNotEbml, kFixUnreadable } from './codes.js';

const kProgressEvery = 100;  // ms between progress messages at most
const kVerifyUpTo = 256 * 1024 * 1024;  // bytes of a file whose CRC-32s the dump verifies

// Words that browsers use when memory runs out in a worker.
function aboutMemory(error) {
  return /memory|allocation failed|Cannot enlarge|OOM/i.test(String(error && error.message ? error.message : error));
}

// The dump's pieces leave as they come; a piece that ends with a header's
// first byte keeps it for the next.
function chunkSender() {
  let carry = 0;
  return (view) => {
    const keep = view[view.length - 1] === 0 ? 1 : 0;
    const bytes = new Uint8Array(carry + view.length - keep);
    bytes.set(view.subarray(0, view.length - keep), carry);
    carry = keep;
    self.postMessage({ type: 'chunk', bytes }, [bytes.buffer]);
  };
}

function sendPlaces(kind, view) {
  const bytes = view.slice();
  self.postMessage({ type: 'places', kind, bytes }, [bytes.buffer]);
}

// Finds what is wrong with one file, reading every byte to verify its
// CRC-32s, with progress; its findings come as those of a dump do.
async function verify(file, index, module, memoryLimit) {
  let lastProgress = 0;
  const input = blobInput(file, {
    onRead(end) {
      const now = performance.now();
      if (now - lastProgress < kProgressEvery) return;
      lastProgress = now;
      self.postMessage({ type: 'progress', read: end });
    },
  });
  const pieces = [];
  const decoder = new TextDecoder();
  const count = await runCheck(module, input, (piece) => pieces.push(decoder.decode(piece, { stream: true })),
    { name: file.name, crc: true, memoryLimit });
  if (input.error) throw new Error(`cannot read ${file.name}: ${input.error}`);
  if (count === -1) throw new Error(`verifying ${file.name} needs more memory than the browser gives this page`);
  self.postMessage({ type: 'findings', index, text: pieces.join(''), verified: true });
  self.postMessage({ type: 'verified', index });
}

// The plan of tarvok-fix for one file: the engine reads its heads (and what
// the plan needs) from the File, and the page builds the fixed file from
// slices of it.
async function planFix(file, module, memoryLimit) {
  const input = blobInput(file);
  const pieces = [];
  const decoder = new TextDecoder();
  const count = await runFix(module, input, (piece) => pieces.push(decoder.decode(piece, { stream: true })), { memoryLimit });
  if (input.error || count === kFixUnreadable) throw new Error(`cannot read ${file.name}: ${input.error ?? 'it cannot be read'}`);
  if (count === kFixMemory) throw new Error(`fixing ${file.name} needs more memory than the browser gives this page`);
  if (count === kFixNotEbml) throw new Error(`${file.name} is not EBML (no Segment found): nothing to fix`);
  if (fixRefusal(count)) throw new Error(`${file.name}: ${fixRefusal(count)}: nothing to fix`);
  self.postMessage({ type: 'fixPlan', text: pieces.join('') });
}

self.onmessage = async (event) => {
  const { files, module, memoryLimit } = event.data;
  if (event.data.fix) {
    try {
      await planFix(event.data.fix, module, memoryLimit);
    } catch (error) {
      self.postMessage({ type: 'error', memory: aboutMemory(error), message: String(error && error.message ? error.message : error) });
    }
    return;
  }
  if (event.data.verify) {
    try {
      await verify(event.data.verify, event.data.index, module, memoryLimit);
    } catch (error) {
      self.postMessage({ type: 'error', memory: aboutMemory(error), message: String(error && error.message ? error.message : error) });
    }
    return;
  }
  try {
    self.postMessage({ type: 'headers', headers: await headerTexts(module), kinds: await findingKindNames(module),
      fixes: await fixedKindNames(module) });
    const started = performance.now();
    let before = 0;  // bytes of the files already done
    let lastProgress = 0;
    let elements = 0;
    const ranOut = [];
    let readError = null;
    for (const [index, file] of files.entries()) {
      self.postMessage({ type: 'file', index });
      const input = blobInput(file, {
        onRead(end) {
          const now = performance.now();
          if (now - lastProgress < kProgressEvery) return;
          lastProgress = now;
          self.postMessage({ type: 'progress', read: before + end });
        },
      });
      // CRC-32s are verified in the same pass up to kVerifyUpTo: every byte
      // is read then, where a larger file's blocks are passed over.
      const verified = file.size <= kVerifyUpTo;
      const findings = (text) => self.postMessage({ type: 'findings', index, text, verified });
      const count = await runEngine(module, input, chunkSender(),
        { name: file.name, compact: true, places: sendPlaces, memoryLimit, findings, verifyCrc: verified });
      if (input.error) readError ??= { name: file.name, message: input.error };
      if (count < 0) ranOut.push(file.name);
      else elements += count;
      before += file.size;
      self.postMessage({ type: 'fileDone', index, elements: count });
      self.postMessage({ type: 'progress', read: before });
    }
    if (readError) {
      self.postMessage({ type: 'error', message: `cannot read ${readError.name}: ${readError.message}` });
    } else if (ranOut.length > 0) {
      self.postMessage({ type: 'error', memory: true, message: 'reading ' + ranOut.join(', ') +
        ' needs more than the browser gives this page, so its tree is not shown (the tarvok program has no such limit)' });
    } else {
      self.postMessage({ type: 'done', elements, milliseconds: performance.now() - started });
    }
  } catch (error) {
    self.postMessage({ type: 'error', memory: aboutMemory(error), message: String(error && error.message ? error.message : error) });
  }
};

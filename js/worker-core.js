// A dump's worker: runs the engine on one input after another, as its
// caller (client.js, or the web page) asks. Messages from the caller:
//   { type: 'describe', module }  what the engine's codes stand for
//   { type: 'dump', module, input, name, memoryLimit, channel, compact, places, findings, verifyCrc, progress }
//     compact: headers as two bytes; places: the records of where things
//     lie come too; findings: tarvok-check --json's lines of the same pass
//     (verifyCrc: every CRC-32 verified); progress: how far reading is
//   { type: 'check', module, input, name, memoryLimit, channel, crc, progress }: the
//     same, for the findings as tarvok-check --json prints them
//   { type: 'fix', ..., growing, output }: the same, for the plan of tarvok-fix (JSON
//     lines); growing: a recording read as it is made (a remote input of
//     length -1 whose bytes can be read again); output: the session (output.js)
//     in whose folder the engine may write the fixed copy itself
//     input: { kind: 'path', path } or { kind: 'path', fd } (Node.js),
//     { kind: 'blob', blob, stream } (a browser's worker; stream: read it as a
//     stream), or { kind: 'remote', length } (read through the channel, -1
//     for a stream)
// Messages to the caller:
//   { type: 'described', headers, kinds, fixes }  the text of each compact code, by code; the
//                                     name of each kind of finding, by its code in the marks; the
//                                     kinds tarvok-fix mends
//   { type: 'read', position, n }    a remote read; the answer comes in the channel
//   { type: 'piece', bytes }          the next piece of the output (transferred)
//   { type: 'output', file }          the fixed copy, which the engine wrote (before 'done';
//                                     the plan then says {"written":size})
//   { type: 'places', kind, bytes }   the next piece of a stream of places (transferred)
//   { type: 'findings', text }        the findings of a dump's pass
//   { type: 'progress', read }        the input's bytes read so far, at most every 100 ms
//   { type: 'done', count, memoryRanOut, notEbml, nothingToSave, readError }  count: the
//                                     engine's (elements, findings, pieces); readError: why reading
//                                     the input failed, if it did; notEbml: a fix found no Segment;
//                                     nothingToSave: why a fix found nothing a copy could play
//                                     (words), or null; readAgain: a growing input held damage
//                                     or was cut, and is to be fixed again as a whole
//   { type: 'unreadable', message, cause }  the input cannot be opened; cause:
//                                     the system's error ({ message, code, errno, syscall, path })
//   { type: 'failed', message, memory }  the engine failed; memory: as memory running out does
import { kAnswered, kAsked, kCount, kIdle, kInFlight, kMaxInFlight, kState } from './channel.js';
import { kFixNoBlocks, kFixNoTracks, kFixNotEbml, kFixReadAgain, kFixUnreadable } from './codes.js';
import { findingKindNames, fixRefusal, fixedKindNames, headerTexts, runCheck, runEngine, runFix } from './engine.js';
import { outputWriter } from './output.js';

const kProgressEvery = 100;  // ms between progress messages at most

// Words that engines use when memory runs out.
function aboutMemory(error) {
  return /memory|allocation failed|Cannot enlarge|OOM/i.test(String(error && error.message ? error.message : error));
}

// Reads through the channel: asks the caller and waits for its answer.
function remoteInput(port, channel, length) {
  const { control } = channel;
  const data = new Uint8Array(channel.data);
  return {
    length,
    read(heap, at, n, position) {
      Atomics.store(control, kState, kAsked);
      port.postMessage({ type: 'read', position, n: Math.min(n, data.length) });
      while (Atomics.load(control, kState) === kAsked) Atomics.wait(control, kState, kAsked);
      const count = Atomics.load(control, kCount);
      Atomics.store(control, kState, kIdle);
      if (count > 0) heap.set(data.subarray(0, count), at);
      return count;
    },
  };
}

// Sends a piece of the dump, waiting while the caller has enough to take.
function sender(port, channel) {
  const control = channel?.control;
  return (piece) => {
    if (control) {
      for (let inFlight = Atomics.load(control, kInFlight); inFlight >= kMaxInFlight;) {
        Atomics.wait(control, kInFlight, inFlight);
        inFlight = Atomics.load(control, kInFlight);
      }
      Atomics.add(control, kInFlight, 1);
    }
    const bytes = piece.slice();
    port.postMessage({ type: 'piece', bytes }, [bytes.buffer]);
  };
}

/**
 * Serves dumps on port. openLocal(input, { onRead }) opens the inputs that
 * the worker reads itself (paths, Blobs): it returns an input for runEngine
 * with a close() and an error (set when a read failed), or throws when the
 * input cannot be opened; onRead(end), where it can, learns the end of each
 * read. openOutput(session), where the platform has one, opens a file for
 * a fixed copy (output.js), or resolves to null.
 */
export function serve(port, openLocal, openOutput) {
  port.onMessage(async (message) => {
    try {
      if (message.type === 'describe') await describe(port, message.module);
      else if (message.type === 'dump' || message.type === 'check' || message.type === 'fix') {
        await runOne(port, openLocal, message, openOutput);
      }
    } catch (error) {
      port.postMessage({ type: 'failed', message: String(error && error.message ? error.message : error), memory: aboutMemory(error) });
    }
  });
}

async function describe(port, module) {
  port.postMessage({ type: 'described', headers: await headerTexts(module), kinds: await findingKindNames(module),
    fixes: await fixedKindNames(module) });
}

// Progress of a read, at most every kProgressEvery ms; none unless asked.
function progressOf(port, wanted) {
  if (!wanted) return undefined;
  let last = 0;
  return (end) => {
    const now = performance.now();
    if (now - last < kProgressEvery) return;
    last = now;
    port.postMessage({ type: 'progress', read: end });
  };
}

function sendPlaces(port) {
  return (kind, view) => {
    const bytes = view.slice();
    port.postMessage({ type: 'places', kind, bytes }, [bytes.buffer]);
  };
}

async function runOne(port, openLocal, message, openOutput) {
  const { module, input: wanted, name, memoryLimit, channel, crc } = message;
  const opened = message.type === 'fix' && message.output && openOutput ? await openOutput(message.output) : null;
  let input;
  try {
    input = wanted.kind === 'remote' ? remoteInput(port, channel, wanted.length)
      : openLocal(wanted, { onRead: progressOf(port, message.progress) });
  } catch (error) {
    const { message: said, code, errno, syscall, path } = error;
    port.postMessage({ type: 'unreadable', message: said, cause: code ? { message: said, code, errno, syscall, path } : null });
    if (opened) await outputWriter(opened, {}).finish();
    return;
  }
  const writer = opened && outputWriter(opened, input);
  const options = { name, memoryLimit, crc, growing: message.growing, compact: message.compact, verifyCrc: message.verifyCrc,
    output: writer?.hooks,
    places: message.places ? sendPlaces(port) : undefined,
    findings: message.findings ? (text) => port.postMessage({ type: 'findings', text }) : undefined };
  const run = { check: runCheck, fix: runFix, dump: runEngine }[message.type];
  let count;
  let file = null;
  try {
    count = await run(module, writer ? writer.tapped : input, sender(port, channel), options);
  } finally {
    input.close?.();
    file = await writer?.finish();  // a file the engine did not write whole goes
  }
  if (file) port.postMessage({ type: 'output', file });
  const fixing = message.type === 'fix';
  port.postMessage({ type: 'done', count, memoryRanOut: count === -1, notEbml: fixing && count === kFixNotEbml,
    readAgain: fixing && count === kFixReadAgain,
    nothingToSave: fixing && (count === kFixNoTracks || count === kFixNoBlocks) ? fixRefusal(count) : null,
    readError: input.error ?? (fixing && count === kFixUnreadable ? 'it cannot be read' : null) });
}

// A dump's worker: runs the engine on one input after another, as its
// caller (client.js) asks. Messages from the caller:
//   { type: 'dump', module, input, name, memoryLimit, channel }
//   { type: 'check', module, input, name, memoryLimit, channel, crc }: the
//     same, for the findings as tarvok-check --json prints them
//   { type: 'fix', ... }: the same, for the plan of tarvok-fix (JSON lines)
//     input: { kind: 'path', path } or { kind: 'path', fd } (Node.js),
//     { kind: 'blob', blob, stream } (a browser's worker; stream: read it as a
//     stream), or { kind: 'remote', length } (read through the channel, -1
//     for a stream)
// Messages to the caller:
//   { type: 'read', position, n }    a remote read; the answer comes in the channel
//   { type: 'piece', bytes }          the next piece of the dump (transferred)
//   { type: 'done', memoryRanOut, notEbml, nothingToSave, readError }  readError: why reading the input
//                                     failed, if it did; notEbml: a fix found no Segment; nothingToSave:
//                                     why a fix found nothing a copy could play (words), or null
//   { type: 'unreadable', message, cause }  the input cannot be opened; cause:
//                                     the system's error ({ message, code, errno, syscall, path })
import { kAnswered, kAsked, kCount, kIdle, kInFlight, kMaxInFlight, kState } from './channel.js';
import { kFixNoBlocks, kFixNoTracks, kFixNotEbml, kFixUnreadable } from './codes.js';
import { fixRefusal, runCheck, runEngine, runFix } from './engine.js';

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
 * Serves dumps on port. openLocal(input) opens the inputs that the worker
 * reads itself (paths, Blobs): it returns an input for runEngine with a
 * close() and an error (set when a read failed), or throws when the input
 * cannot be opened.
 */
export function serve(port, openLocal) {
  port.onMessage(async (message) => {
    if (message.type !== 'dump' && message.type !== 'check' && message.type !== 'fix') return;
    const { module, input: wanted, name, memoryLimit, channel, crc } = message;
    let input;
    try {
      input = wanted.kind === 'remote' ? remoteInput(port, channel, wanted.length) : openLocal(wanted);
    } catch (error) {
      const { message: said, code, errno, syscall, path } = error;
      port.postMessage({ type: 'unreadable', message: said, cause: code ? { message: said, code, errno, syscall, path } : null });
      return;
    }
    const run = { check: runCheck, fix: runFix, dump: runEngine }[message.type];
    const count = await run(module, input, sender(port, channel), { name, memoryLimit, crc });
    input.close?.();
    const fixing = message.type === 'fix';
    port.postMessage({ type: 'done', memoryRanOut: count === -1, notEbml: fixing && count === kFixNotEbml,
      nothingToSave: fixing && (count === kFixNoTracks || count === kFixNoBlocks) ? fixRefusal(count) : null,
      readError: input.error ?? (fixing && count === kFixUnreadable ? 'it cannot be read' : null) });
  });
}

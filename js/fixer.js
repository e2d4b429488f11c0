// A fix that reads a recording as it is made: each chunk (MediaRecorder's
// dataavailable, or a stream's bytes) is kept by the platform as it comes
// (a browser's Blobs; a temporary file in Node.js), and the engine reads it
// at once, in its worker, waiting for the next one. The engine hands each
// Cluster over as it ends, and a browser makes it a Blob at once; at
// finish() the rest of the plan is made from what was read (the heads, the
// Cues), and carried out as fix() carries it out.
// Reading along needs a worker that can wait for bytes (shared memory:
// Node.js, and pages that are cross-origin isolated); elsewhere the chunks
// are read when finish() is called, and so are those of a recording that
// held damage or was cut. The bytes are fix()'s either way.
import { hasSharedMemory } from './channel.js';
import { writtenCopy } from './output.js';

// The engine's view of the kept chunks: a stream, whose reads wait for
// bytes not yet pushed, and end once the recording has ended; a read at a
// place already passed (as the plan makes) is answered from what was kept.
function growingSource(kept) {
  let ended = false;
  let wake = null;
  const woken = () => {
    const waiting = wake;
    wake = null;
    waiting?.();
  };
  kept.onGrow = woken;
  return {
    length: -1,
    async read(position, n, into) {
      while (position >= kept.size && !ended) await new Promise((resolve) => { wake = resolve; });
      const available = Math.min(n, kept.size - position);
      return available > 0 ? kept.read(position, available, into) : 0;
    },
    end() {
      ended = true;
      woken();
    },
  };
}

// The Clusters' pieces as the engine hands them over while it reads, kept
// as they are (where the platform does not carry them out at once).
function keptPieces() {
  const pieces = [];
  return {
    add(more) {
      for (const piece of more) pieces.push(piece);
    },
    parts: () => pieces,
  };
}

// A plan's lines, with the Clusters handed over while the engine read in
// the place of the line {"clusters":true} that stands for them; the other
// copies made Blobs too where the platform makes them (streamed.blobOf).
function withClusters(lines, streamed) {
  const at = lines.findIndex((line) => line.clusters === true);
  if (at < 0) return lines;
  const asBlob = (line) => (line.copy !== undefined && streamed.blobOf ? { blob: streamed.blobOf(...line.copy) } : line);
  return [lines[0], ...lines.slice(1, at).map(asBlob), ...streamed.parts(), ...lines.slice(at + 1).map(asBlob)];
}

/**
 * Makes createFixer() for a platform: keeper() keeps chunks ({ add(chunk),
 * settled() (once every chunk added is kept), size, read(position, n,
 * into), whole() (what fix() takes), release(), onGrow, and where the
 * platform carries a recording's Clusters out as they come, streamed():
 * { add(pieces), parts(), blobOf(offset, length) } and empty() (a Blob of
 * whole()'s type) }); planOf
 * runs the engine's fix on a prepared input and resolves to its plan's
 * lines, the copy to onOutput where the engine wrote it itself;
 * carry(lines, input, options, output) carries a plan out as fix() does;
 * fix is fix() itself.
 */
export function makeCreateFixer({ keeper, planOf, carry, fix, checkFixOptions }) {
  return function createFixer(options = {}) {
    checkFixOptions(options);
    const kept = keeper(options);
    const name = options.name ?? 'recording';
    const along = hasSharedMemory();
    let source = null;
    let planned = null;
    let output = null;  // the copy, where the engine wrote it itself
    const streamed = kept.streamed?.() ?? keptPieces();
    if (along) {
      source = growingSource(kept);
      planned = planOf({ input: { kind: 'remote', length: -1 }, name, source }, { ...options, name }, true,
        (pieces) => streamed.add(pieces), (file) => { output = file; });
      planned.catch(() => {});  // finish() says how it failed
    }
    let state = 'recording';
    const ended = async () => {
      try {
        try {
          await kept.settled();
        } finally {
          source?.end();  // the engine reads to the end, whatever came of the chunks
        }
        // A recording that held damage or was cut (or a reading that failed)
        // is fixed as a whole, as fix() does it: only a file's length tells
        // where its end cut an element.
        const lines = along ? await planned.catch(() => null) : null;
        // A copy said written that did not come is not tried in a file again.
        const written = lines === null ? undefined : writtenCopy(lines, output);
        if (lines === null || written === null) {
          return { ...(await fix(await kept.whole(), { ...options, name }, written !== null)), readAgain: true };
        }
        if (written) return { ...(await carry(lines, kept.empty(), options, output)), readAgain: false };
        const plan = withClusters(lines, streamed);
        // Where the Clusters came as Blobs, the rest of the plan is new bytes
        // and slices too: the chunks need not be joined whole.
        const copies = plan.some((line, k) => k > 0 && line.copy !== undefined);
        const input = copies || kept.empty === undefined ? await kept.whole() : kept.empty();
        return { ...(await carry(plan, input, options)), readAgain: false };
      } finally {
        await kept.release();
      }
    };
    return {
      push(chunk) {
        if (state !== 'recording') throw new Error(`tarvok: push() after ${state === 'finished' ? 'finish()' : 'cancel()'}`);
        return kept.add(chunk);
      },
      finish() {
        if (state !== 'recording') throw new Error(`tarvok: finish() after ${state === 'finished' ? 'finish()' : 'cancel()'}`);
        state = 'finished';
        return ended();
      },
      // Drops the recording: the engine stops, the kept chunks go.
      async cancel() {
        if (state !== 'recording') return;
        state = 'cancelled';
        source?.end();
        await planned?.catch(() => {});
        await kept.release();
      },
    };
  };
}

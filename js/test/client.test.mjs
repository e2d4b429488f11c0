// The API's handling of its workers, with a platform whose workers are
// stand-ins: a worker that dies ends its dump with an Error, is not used
// again, and the next dump gets a new one.
import assert from 'node:assert/strict';
import test from 'node:test';

import { makeApi } from '../client.js';

function platform(behaviours) {
  const made = [];
  return {
    made,
    engine: async () => null,
    prepare: async (input) => ({ input: { kind: 'path', path: input }, name: input }),
    newWorker() {
      const behaviour = behaviours[made.length];
      let handler = null;
      const worker = {
        terminated: false,
        postMessage: () => queueMicrotask(() => behaviour((message) => handler?.(message))),
        onMessage: (handle) => { handler = handle; },
        terminate: () => { worker.terminated = true; },
      };
      made.push(worker);
      return worker;
    },
  };
}

test('a worker that dies ends its dump with an Error and is replaced', async () => {
  const dies = (send) => send({ type: 'failed', message: 'it crashed' });
  const works = (send) => {
    send({ type: 'piece', bytes: new TextEncoder().encode('[b.mkv]\n') });
    send({ type: 'done', memoryRanOut: false });
  };
  const fake = platform([dies, works, works]);
  const { dump } = makeApi(fake);
  await assert.rejects(dump('a.mkv'), /the engine failed while reading a\.mkv: it crashed/);
  assert.equal(fake.made[0].terminated, true);
  assert.equal(await dump('b.mkv'), '[b.mkv]\n');
  assert.equal(fake.made.length, 2);
  assert.equal(fake.made[1].terminated, false);  // kept for the next dump
});

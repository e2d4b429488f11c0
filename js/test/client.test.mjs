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

test('at most parallelism workers run at once; the others wait in order, and a cancelled one leaves the queue', async () => {
  let running = 0;
  let most = 0;
  const order = [];
  // Each dump holds its worker for a few milliseconds.
  const slow = (send, input) => {
    running += 1;
    most = Math.max(most, running);
    order.push(input);
    setTimeout(() => {
      running -= 1;
      send({ type: 'piece', bytes: new TextEncoder().encode(`[${input}]\n`) });
      send({ type: 'done', memoryRanOut: false });
    }, 5);
  };
  const made = [];
  const { dump } = makeApi({
    engine: async () => null,
    prepare: async (input) => ({ input: { kind: 'path', path: input }, name: input }),
    parallelism: 2,
    newWorker() {
      let handler = null;
      const worker = {
        postMessage: (message) => queueMicrotask(() => slow((m) => handler?.(m), message.input.path)),
        onMessage: (handle) => { handler = handle; },
        terminate: () => {},
      };
      made.push(worker);
      return worker;
    },
  });
  const cancelled = new AbortController();
  const names = ['a', 'b', 'c', 'd', 'e', 'f'];
  const calls = names.map((name) => dump(name, name === 'd' ? { signal: cancelled.signal } : {}));
  cancelled.abort(new Error('d is not wanted'));
  const results = await Promise.allSettled(calls);
  assert.equal(most, 2);
  assert.deepEqual(order, ['a', 'b', 'c', 'e', 'f']);
  assert.equal(results[3].reason.message, 'd is not wanted');
  assert.deepEqual(results.filter((r) => r.status === 'fulfilled').map((r) => r.value), ['[a]\n', '[b]\n', '[c]\n', '[e]\n', '[f]\n']);
});

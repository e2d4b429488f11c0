// The worker of Node.js: reads paths itself, with positioned reads, and
// standard input; other inputs through its caller.
import fs from 'node:fs';
import { parentPort } from 'node:worker_threads';

import { serve } from './worker-core.js';

// A path, or standard input (fd 0): a regular file is read where the
// engine asks, anything else (a pipe, a terminal) as a stream to its end.
function openLocal({ path, fd: given }) {
  const fd = given ?? fs.openSync(path, 'r');
  const stat = fs.fstatSync(fd);
  if (stat.isDirectory()) {
    if (given === undefined) fs.closeSync(fd);
    throw new Error('it is a directory');
  }
  const input = {
    length: stat.isFile() ? stat.size : -1,
    error: null,
    read(heap, at, n, position) {
      for (;;) {
        try {
          return fs.readSync(fd, heap, at, n, input.length >= 0 ? position : null);
        } catch (error) {
          // A stream opened without blocking has nothing yet: wait for it.
          if (error.code === 'EAGAIN') {
            Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 5);
            continue;
          }
          input.error = error.message;
          return -1;
        }
      }
    },
    close() {
      if (given === undefined) fs.closeSync(fd);
    },
  };
  return input;
}

serve({ onMessage: (handle) => parentPort.on('message', handle), postMessage: (m, t) => parentPort.postMessage(m, t) },
  openLocal);

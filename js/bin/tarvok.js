#!/usr/bin/env node
// tarvok FILE...: the tarvok program, run by the engine. It prints the same
// dump and ends with the same status: a path that cannot be read prints
// nothing; memory running out leaves that file's tree out, says so on
// standard error and fails the run. Every argument is a path, as the
// program takes it: - is a file named -, and /dev/stdin reads standard
// input.
import { once } from 'node:events';

import { kUnreadable } from '../client.js';
import { dumpChunks } from '../node.js';

let status = 0;
process.stdout.on('error', () => {
  process.stderr.write('tarvok: cannot write the dump to standard output\n');
  process.exit(1);
});
for (const path of process.argv.slice(2)) {
  const input = path === '/dev/stdin' ? { kind: 'stdin' } : path;
  try {
    for await (const piece of dumpChunks(input, { name: path, bytes: true })) {
      if (!process.stdout.write(piece)) await once(process.stdout, 'drain');
    }
  } catch (error) {
    // An unreadable path prints nothing, as in the program; anything else
    // (memory, an engine that failed) is said and fails the run.
    if (error.code !== kUnreadable) {
      process.stderr.write(`${error.message}\n`);
      status = 1;
    }
  }
}
process.exitCode = status;

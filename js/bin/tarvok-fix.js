#!/usr/bin/env node
// tarvok-fix [--json] [--crc] IN OUT: the tarvok-fix program, run by the
// engine. It writes the same bytes, says the same on standard error and ends
// with the same status: 0 written, 1 written with damage left out, 2 nothing
// written. - is standard input for IN, standard output for OUT.
import fs from 'node:fs';
import path from 'node:path';

import { kNotEbml, kUnreadable } from '../client.js';
import { fix } from '../node.js';

const fail = (words) => {
  process.stderr.write(`tarvok-fix: ${words}\n`);
  process.exit(2);
};
let json = false;
const options = {};
const paths = [];
let ended = false;
for (const arg of process.argv.slice(2)) {
  if (!ended && arg === '--json') json = true;
  else if (!ended && arg === '--crc') options.crc = true;
  else if (!ended && arg === '--') ended = true;
  else if (!ended && arg.length > 1 && arg.startsWith('-')) paths.length = 99;
  else paths.push(arg);
}
if (paths.length !== 2) {
  process.stderr.write('usage: tarvok-fix [--json] [--crc] IN OUT\n' +
    'Writes OUT, a sound, seekable copy of the EBML file IN (Matroska, WebM); - for a pipe on one side.\n');
  process.exit(2);
}
const [inPath, outPath] = paths;
if (inPath === '-' && outPath === '-') fail('neither IN nor OUT can be read or written twice: name a file for one of them');
const same = (a, b) => {
  try {
    const [x, y] = [fs.statSync(a), fs.statSync(b)];
    return x.dev === y.dev && x.ino === y.ino;
  } catch {
    return false;
  }
};
if (inPath !== '-' && outPath !== '-' && same(inPath, outPath)) fail(`${outPath}: OUT names IN, which the fix never overwrites`);
if (inPath !== '-' && !fs.existsSync(inPath)) fail(`${inPath}: cannot read it`);
if (outPath !== '-' && !fs.existsSync(path.dirname(path.resolve(outPath)))) fail(`${outPath}: cannot write it`);

let result;
try {
  result = await fix(inPath === '-' ? { kind: 'stdin' } : inPath, { ...options, name: inPath, to: outPath === '-' ? process.stdout : outPath });
} catch (error) {
  if (error.code === kNotEbml) fail(`${inPath}: not EBML (no Segment found): nothing written`);
  if (error.code === kUnreadable) fail(`${inPath}: cannot read it`);
  if (error.syscall) fail(`${outPath}: cannot write it`);
  fail(error.message);
}
for (const change of result.changes) {
  process.stderr.write(`${json ? JSON.stringify(change) : change.message}\n`);
}
process.exitCode = result.damaged ? 1 : 0;

#!/usr/bin/env node
// tarvok-check [--json] FILE...: the tarvok-check program, run by the
// engine. It prints the same findings and ends with the same status: 2
// when a file cannot be read (said on standard error) or for a wrong call,
// else 1 when a file has an error, else 0. - or /dev/stdin reads standard
// input.
import { kUnreadable } from '../client.js';
import { check } from '../node.js';

let args = process.argv.slice(2);
const json = args[0] === '--json';
if (json) args = args.slice(1);
if (args[0] === '--') args = args.slice(1);
else if (args.length > 0 && args[0].startsWith('-') && args[0] !== '-') args = [];
if (args.length === 0) {
  process.stderr.write('usage: tarvok-check [--json] FILE...\n' +
    'Says what is wrong with each EBML file (Matroska, WebM), and where; - reads standard input.\n');
  process.exit(2);
}

let unreadable = false;
let errors = false;
for (const path of args) {
  const input = path === '-' || path === '/dev/stdin' ? { kind: 'stdin' } : path;
  let findings;
  try {
    findings = await check(input, { name: path });
  } catch (error) {
    const said = error.code === kUnreadable ? `tarvok-check: ${path}: cannot read it` : error.message;
    process.stderr.write(`${said}\n`);
    unreadable = true;
    continue;
  }
  for (const finding of findings) {
    const { offset, severity, kind, message } = finding;
    process.stdout.write(json ? `${JSON.stringify(finding)}\n` : `${path}:${offset}: ${severity}: ${kind}: ${message}\n`);
    errors ||= severity === 'error';
  }
}
process.exitCode = unreadable ? 2 : errors ? 1 : 0;

// Times the npm package in Node.js against the program on the benchmark's
// files and prints medians, ratios and Node's peak resident memory. For
// each file one Node process makes RUNS calls one after another: dump() for
// the dense, film and recorder profiles (the string dropped),
// dumpChunks() to a file for the prints profile, as the program writes its
// dump to a file there. The first call of a process also starts its worker
// and compiles the engine; it is shown apart, and the ratio is that of the
// later calls' median to the program's (a new process each run: its start
// is a millisecond). The whole Node process, its own start included, is
// timed too.
//
//   node bench/npm.mjs TARVOK PACKAGE_DIR BENCH_DIR [RUNS]
//     TARVOK: the program; PACKAGE_DIR: the package's folder (build-web/web/npm,
//     or an installed node_modules/tarvok); BENCH_DIR: dense.mkv, film.mkv,
//     prints.mkv and recorder.webm from bench/make_ebml (bench/run makes them)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [program, packageDir, benchDir, runsArgument] = process.argv.slice(2);
const runs = Number(runsArgument ?? 3);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvok-npm-bench-'));
const entry = pathToFileURL(path.resolve(packageDir, 'node.js')).href;
const script = path.join(scratch, 'run.mjs');
fs.writeFileSync(script, `
import fs from 'node:fs';
import { dump, dumpChunks } from ${JSON.stringify(entry)};
const [how, file, out, runs] = process.argv.slice(2);
const seconds = [];
for (let run = 0; run < Number(runs); run += 1) {
  const started = performance.now();
  if (how === 'dump') {
    const text = await dump(file);
    if (text.length === 0) process.exit(1);
  } else {
    const fd = fs.openSync(out, 'w');
    for await (const piece of dumpChunks(file, { bytes: true })) fs.writeSync(fd, piece);
    fs.closeSync(fd);
  }
  seconds.push((performance.now() - started) / 1000);
}
console.error(JSON.stringify(seconds));
`);

// Seconds and peak resident MB of a command, its output to out.
function measure(command, args, out = '/dev/null') {
  const fd = fs.openSync(out, 'w');
  const started = process.hrtime.bigint();
  const result = spawnSync('/usr/bin/time', ['-f', '%M', command, ...args], { stdio: ['ignore', fd, 'pipe'] });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  fs.closeSync(fd);
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${result.stderr}`);
  const lines = result.stderr.toString().trim().split('\n');
  const peak = Number(lines.pop()) / 1024;
  return { seconds, peak, calls: lines.length > 0 ? JSON.parse(lines.pop()) : [] };
}
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

console.log('case                 program_s  first_call_s  later_calls_s  ratio  node_process_s  node_peak_MB');
for (const [name, file, how] of [['dense', 'dense.mkv', 'dump'], ['film', 'film.mkv', 'dump'],
  ['recorder', 'recorder.webm', 'dump'], ['prints (dumpChunks)', 'prints.mkv', 'chunks']]) {
  const input = path.join(benchDir, file);
  const toFile = how === 'chunks';
  const programOut = toFile ? path.join(scratch, 'program.txt') : '/dev/null';
  const nodeOut = path.join(scratch, 'node.txt');
  const programSeconds = [];
  for (let run = 0; run < runs; run += 1) programSeconds.push(measure(program, [input], programOut).seconds);
  const node = measure(process.execPath, [script, how, input, nodeOut, String(runs + 1)]);
  if (toFile && !fs.readFileSync(programOut).equals(fs.readFileSync(nodeOut))) throw new Error(`${name}: the dumps differ`);
  const p = median(programSeconds);
  const later = median(node.calls.slice(1));
  console.log(`${name.padEnd(20)} ${p.toFixed(3).padStart(9)} ${node.calls[0].toFixed(3).padStart(13)} ` +
    `${later.toFixed(3).padStart(14)} ${(later / p).toFixed(2).padStart(6)} ${node.seconds.toFixed(3).padStart(15)} ` +
    `${node.peak.toFixed(0).padStart(13)}`);
}
fs.rmSync(scratch, { recursive: true, force: true });

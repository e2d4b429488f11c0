// What the package's tests share: the packed package installed into a fresh
// folder without network, the program to compare with, and the fixtures.
//
// Environment: TARVOK_NPM_TGZ (the packed package), TARVOK_PROGRAM (the
// tarvok program), TARVOK_TEST_DATA (tests/data).
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const program = path.resolve(process.env.TARVOK_PROGRAM ?? 'build/tarvok');
export const dataDir = path.resolve(process.env.TARVOK_TEST_DATA ?? 'tests/data');
const tgz = path.resolve(process.env.TARVOK_NPM_TGZ ?? 'build-web/tarvok-0.1.0.tgz');

/** A fresh folder, removed when the process ends. */
export function scratch(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

let installed = null;
/** The folder where the package is installed, as a user installs it. */
export function installFolder() {
  if (installed) return installed;
  installed = scratch('tarvok-npm-');
  fs.writeFileSync(path.join(installed, 'package.json'), JSON.stringify({ name: 'check', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tgz], { cwd: installed });
  // Imported through the package's name, as a user's module imports it.
  fs.writeFileSync(path.join(installed, 'entry.mjs'), "export * from 'tarvok';\n");
  return installed;
}

/** The package, loaded by its name from the install folder. */
export async function loadPackage() {
  return import(pathToFileURL(path.join(installFolder(), 'entry.mjs')).href);
}

/** Every fixture with a golden dump, as [folder, name]. */
export function fixtures() {
  const found = [];
  for (const folder of ['real', 'damaged', 'check', 'hostile']) {
    const dir = path.join(dataDir, folder);
    for (const name of fs.readdirSync(dir).sort()) {
      if (fs.existsSync(path.join(dir, `${name}.dump`))) found.push([dir, name]);
    }
  }
  return found;
}

/** The program's dump of a file named as it lies, or read through a pipe. */
export function programDump(dir, name, { pipe = false } = {}) {
  if (!pipe) return execFileSync(program, [name], { cwd: dir, maxBuffer: 1 << 30 });
  const out = throughPipe(program, ['/dev/stdin'], path.join(dir, name), { cwd: dir }).out;
  return Buffer.from(out.toString('latin1').replace('[/dev/stdin]\n', `[${name}]\n`), 'latin1');
}

/**
 * Runs a command with a file on its standard input through a pipe, as a
 * shell pipes it (Node's own pipes to a child are sockets, which
 * /dev/stdin cannot open).
 */
export function throughPipe(command, args, file, options = {}) {
  const quote = (word) => `'${word.replaceAll("'", "'\\''")}'`;
  return run('sh', ['-c', `cat ${quote(file)} | ${[command, ...args].map(quote).join(' ')}`], options);
}

/** tarvok-check's findings of a file named as it lies, as objects. */
export function programFindings(dir, name) {
  return run(path.join(path.dirname(program), 'tarvok-check'), ['--json', name], { cwd: dir }).out.toString()
    .split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
}

/** Runs a command and gives its output and status. */
export function run(command, args, options = {}) {
  const result = spawnSync(command, args, { maxBuffer: 1 << 30, ...options });
  return { out: result.stdout, status: result.status, err: result.stderr?.toString() ?? '' };
}

export { makeGroups, makeLargeFile } from './crafted.mjs';

// fix() and npx tarvok-fix, installed from the packed .tgz, against the
// tarvok-fix program: the same bytes for every fixture it writes, by path,
// bytes, stream and Blob, to a path and to a stream; npx's bytes, words and
// status; the errors: not EBML, an unwritable destination, a cancelled call.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Readable } from 'node:stream';
import test from 'node:test';

import { dataDir, installFolder, loadPackage, program, run, scratch } from './helpers.mjs';

const tarvok = await loadPackage();
const fixProgram = path.join(path.dirname(program), 'tarvok-fix');
const work = scratch('tarvok-fix-work-');

// Every fixture that the program fixes (those whose start holds no Segment
// it cannot), with the program's output and status.
function programFixes() {
  const found = [];
  for (const folder of ['real', 'damaged', 'check']) {
    const dir = path.join(dataDir, folder);
    for (const name of fs.readdirSync(dir).sort()) {
      if (!fs.existsSync(path.join(dir, `${name}.dump`))) continue;
      const out = path.join(work, `program-${folder}-${name}`);
      const { status, err } = run(fixProgram, [name, out], { cwd: dir });
      if (status !== 2) found.push({ dir, name, bytes: fs.readFileSync(out), status, err });
    }
  }
  return found;
}
const fixes = programFixes();

test('fix() writes the program\'s bytes, by path, bytes, stream and Blob', async () => {
  assert.ok(fixes.length > 30);
  for (const [k, { dir, name, bytes, status }] of fixes.entries()) {
    const file = path.join(dir, name);
    const to = path.join(work, `fix-${k}-${name}`);
    const result = await tarvok.fix(file, { to });
    assert.ok(fs.readFileSync(to).equals(bytes), `${name}: a path`);
    assert.equal(result.damaged, status === 1, `${name}: damaged`);
    assert.ok(!result.lost || result.damaged, `${name}: lost`);
    // A CRC-32 that does not match: said, kept, nothing lost.
    if (name === 'crc.flipped-payload.mkv')
      assert.deepEqual([result.lost, result.changes.at(-1).kind], [false, 'crc'], `${name}: its CRC-32`);
    if (k % 8 !== 0) continue;  // the other inputs on a few
    for (const [what, input] of [['bytes', new Uint8Array(fs.readFileSync(file))], ['stream', fs.createReadStream(file)],
      ['Blob', new Blob([fs.readFileSync(file)])]]) {
      const other = path.join(work, `fix-${k}-${what}-${name}`);
      await tarvok.fix(input, { to: other });
      assert.ok(fs.readFileSync(other).equals(bytes), `${name}: ${what}`);
    }
    const chunks = [];
    await tarvok.fix(file, { to: new (await import('node:stream')).Writable({ write(chunk, _, done) { chunks.push(chunk); done(); } }) });
    assert.ok(Buffer.concat(chunks).equals(bytes), `${name}: to a stream`);
  }
});

test('fix() says what it changed, as tarvok-fix --json', async () => {
  const dir = path.join(dataDir, 'real');
  const json = run(fixProgram, ['--json', 'browser-vp8-opus.webm', path.join(work, 'json.webm')], { cwd: dir });
  const expected = json.err.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  const { changes, lost } = await tarvok.fix(path.join(dir, 'browser-vp8-opus.webm'), { to: path.join(work, 'json-npm.webm') });
  assert.deepEqual(changes, expected);
  assert.equal(lost, false);
});

test('npx tarvok-fix acts as the program: bytes, standard error, status', () => {
  for (const { dir, name, bytes, status, err } of fixes.filter((_, k) => k % 6 === 0)) {
    const out = path.join(work, `npx-${name}`);
    const npx = run('npx', ['--offline', 'tarvok-fix', path.join(dir, name), out], { cwd: installFolder() });
    assert.equal(npx.status, status, name);
    assert.ok(fs.readFileSync(out).equals(bytes), name);
    assert.equal(npx.err, err, name);  // its changes name no path
  }
  for (const args of [['missing.webm', 'out.webm'], ['-', '-'], ['one.webm']]) {
    const npx = run('npx', ['--offline', 'tarvok-fix', ...args], { cwd: installFolder() });
    const real = run(fixProgram, args, { cwd: installFolder() });
    assert.equal(npx.status, real.status, args.join(' '));
    assert.equal(npx.err, real.err, args.join(' '));
  }
});

test('fix() rejects: not EBML, nothing to save, an unwritable destination, a cancelled call', async () => {
  const text = path.join(work, 'text.webm');
  fs.writeFileSync(text, 'not EBML at all');
  await assert.rejects(tarvok.fix(text, { to: path.join(work, 'text-out.webm') }), { code: 'ERR_TARVOK_NOT_EBML' });
  assert.ok(!fs.existsSync(path.join(work, 'text-out.webm')));
  const live = path.join(dataDir, 'real', 'live.webm');
  // Its Tracks and no block (the recording up to its first Cluster): nothing a copy could play.
  const headOnly = path.join(work, 'head-only.webm');
  fs.writeFileSync(headOnly, fs.readFileSync(live).subarray(0, 516));
  await assert.rejects(tarvok.fix(headOnly, { to: path.join(work, 'head-out.webm') }),
    { code: 'ERR_TARVOK_NOTHING_TO_SAVE', message: /head-only\.webm: no block of a declared track could be read: nothing written/ });
  assert.ok(!fs.existsSync(path.join(work, 'head-out.webm')));
  await assert.rejects(tarvok.fix(live, { to: path.join(work, 'no-such-folder', 'out.webm') }), (error) => error.code === 'ENOENT' && error.errno !== undefined);
  const controller = new AbortController();
  controller.abort(new Error('stop'));
  const stopped = path.join(work, 'stopped.webm');
  await assert.rejects(tarvok.fix(live, { to: stopped, signal: controller.signal }), { message: 'stop' });
  assert.ok(!fs.existsSync(stopped));
  assert.deepEqual(fs.readdirSync(work).filter((name) => name.includes('.tarvok-fix-')), []);
  await assert.rejects(tarvok.fix(live, {}), { name: 'TypeError', message: /options\.to/ });
  await assert.rejects(tarvok.fix(Readable.from([Buffer.from('x')]), { to: path.join(work, 'x.webm'), crc: 'yes' }), { name: 'TypeError' });
});

// The chunks of file, of odd sizes, bytes and Blobs by turns, as a
// recorder or a stream hands them over.
function chunksOf(file) {
  const bytes = fs.readFileSync(file);
  const chunks = [];
  for (let at = 0, k = 0; at < bytes.length; k += 1) {
    const n = 1 + ((k * 7919) % 9000);
    const part = bytes.subarray(at, at + n);
    chunks.push(k % 3 === 2 ? new Blob([part]) : part);
    at += n;
  }
  return chunks;
}

test('createFixer() writes fix()\'s bytes for every fixture, fed in chunks as they come', async () => {
  let readAgainCount = 0;
  for (const [k, { dir, name, bytes, status }] of fixes.entries()) {
    const to = path.join(work, `fixer-${k}-${name}`);
    const fixer = tarvok.createFixer({ to });
    // Pushed without waiting, as a recorder's events come; the last awaited.
    const pushed = chunksOf(path.join(dir, name)).map((chunk) => fixer.push(chunk));
    await pushed.at(-1);
    const { readAgain, ...result } = await fixer.finish();
    assert.ok(fs.readFileSync(to).equals(bytes), name);
    assert.equal(result.damaged, status === 1, `${name}: damaged`);
    const expected = await tarvok.fix(path.join(dir, name), { to: path.join(work, `fixer-${k}-fix-${name}`) });
    assert.deepEqual(result, expected, name);
    // Read as it came, but where it held damage or was cut.
    if (status === 0) assert.equal(readAgain, false, name);
    readAgainCount += readAgain ? 1 : 0;
  }
  assert.ok(readAgainCount > 10, `${readAgainCount} read again`);
  assert.deepEqual(fs.readdirSync(os.tmpdir()).filter((entry) => entry.startsWith('tarvok-fixer-')), []);
});

test('createFixer(): what fix() rejects; push() after finish(); cancel()', async () => {
  const notEbml = tarvok.createFixer({ to: path.join(work, 'fixer-text.webm') });
  notEbml.push(Buffer.from('not EBML at all'));
  await assert.rejects(notEbml.finish(), { code: 'ERR_TARVOK_NOT_EBML' });
  assert.ok(!fs.existsSync(path.join(work, 'fixer-text.webm')));
  assert.throws(() => notEbml.push(Buffer.from('more')), /push\(\) after finish\(\)/);
  const headOnly = tarvok.createFixer({ to: path.join(work, 'fixer-head.webm') });
  headOnly.push(fs.readFileSync(path.join(dataDir, 'real', 'live.webm')).subarray(0, 516));
  await assert.rejects(headOnly.finish(), { code: 'ERR_TARVOK_NOTHING_TO_SAVE' });
  // A recording dropped halfway: the engine stops, nothing is written, nothing kept.
  const dropped = tarvok.createFixer({ to: path.join(work, 'fixer-dropped.webm') });
  await dropped.push(fs.readFileSync(path.join(dataDir, 'real', 'live.webm')).subarray(0, 20000));
  await dropped.cancel();
  assert.throws(() => dropped.push(Buffer.from('more')), /push\(\) after cancel\(\)/);
  assert.ok(!fs.existsSync(path.join(work, 'fixer-dropped.webm')));
  assert.throws(() => tarvok.createFixer({ to: path.join(work, 'x.webm'), crc: 'yes' }), { name: 'TypeError' });
  assert.throws(() => tarvok.createFixer({}), { name: 'TypeError', message: /options\.to/ });
  const typed = tarvok.createFixer({ to: path.join(work, 'x.webm') });
  assert.throws(() => typed.push('text'), { name: 'TypeError' });
  await typed.cancel();
  assert.deepEqual(fs.readdirSync(os.tmpdir()).filter((entry) => entry.startsWith('tarvok-fixer-')), []);
});

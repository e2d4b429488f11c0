// The npm package, installed from its packed .tgz into a fresh folder
// without network, against the tarvok program: every golden dump through
// each kind of input, a file over 4 GiB, streams, cancelling, an input that
// cannot be read, memory running out, dumps at once, and npx tarvok.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Readable } from 'node:stream';
import test from 'node:test';

import {
  dataDir, fixtures, installFolder, loadPackage, makeGroups, makeLargeFile, program, programDump, run, scratch,
  throughPipe,
} from './helpers.mjs';

const tarvok = await loadPackage();
const work = scratch('tarvok-npm-work-');

// The chunks of bytes in pieces of the given size.
async function* pieces(bytes, size) {
  for (let at = 0; at < bytes.length; at += size) yield bytes.subarray(at, at + size);
}

test('every golden dump, through each kind of input', async () => {
  const all = fixtures();
  assert.ok(all.length > 40, `${all.length} fixtures`);
  for (const [dir, name] of all) {
    const file = path.join(dir, name);
    const golden = fs.readFileSync(`${file}.dump`, 'utf8');
    const bytes = fs.readFileSync(file);
    assert.equal(await tarvok.dump(file, { name }), golden, `${name}: a path`);
    assert.equal(await tarvok.dump(new Blob([bytes]), { name }), golden, `${name}: a Blob`);
    assert.equal(await tarvok.dump(new Uint8Array(bytes), { name }), golden, `${name}: a Uint8Array`);
    const arrayBuffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
    assert.equal(await tarvok.dump(arrayBuffer, { name }), golden, `${name}: an ArrayBuffer`);
    // A stream's end is the normal end of its top level, as for the
    // program reading a pipe.
    const piped = programDump(dir, name, { pipe: true }).toString('utf8');
    assert.equal(await tarvok.dump(new Blob([bytes]).stream(), { name }), piped, `${name}: a ReadableStream`);
    assert.equal(await tarvok.dump(fs.createReadStream(file, { highWaterMark: 1000 }), { name }), piped,
      `${name}: a Node.js stream`);
  }
});

test('a path is named as given, a File by its name', async () => {
  const relative = path.relative(process.cwd(), path.join(dataDir, 'real', 'live.webm'));
  assert.match(await tarvok.dump(relative), new RegExp(`^\\[${relative.replace(/[.]/g, '\\.')}\\]$`, 'm'));
  const file = new File([fs.readFileSync(path.join(dataDir, 'real', 'live.webm'))], 'picked.webm');
  assert.match(await tarvok.dump(file), /^\[picked\.webm\]$/m);
  await assert.rejects(tarvok.dump(new Uint8Array(8)), TypeError);
  await assert.rejects(tarvok.dump(Readable.from([])), TypeError);
});

test('a file over 4 GiB', async () => {
  const big = makeLargeFile(path.join(work, 'big.mkv'));
  assert.equal(await tarvok.dump(big, { name: 'big.mkv' }), programDump(work, 'big.mkv').toString());
});

test('a stream in small and odd chunks, and one that fails', async () => {
  const dir = path.join(dataDir, 'real');
  const bytes = fs.readFileSync(path.join(dir, 'gst-live.webm'));
  const piped = programDump(dir, 'gst-live.webm', { pipe: true }).toString();
  assert.equal(await tarvok.dump(pieces(bytes, 1), { name: 'gst-live.webm' }), piped);
  assert.equal(await tarvok.dump(pieces(bytes, 4099), { name: 'gst-live.webm' }), piped);
  async function* failing() {
    yield bytes.subarray(0, 2000);
    throw new Error('the connection dropped');
  }
  await assert.rejects(tarvok.dump(failing(), { name: 'live' }),
    (error) => error.code === 'ERR_TARVOK_UNREADABLE' && /cannot read live: the connection dropped/.test(error.message));
});

test('millions of lines, in pieces', async () => {
  const groups = makeGroups(path.join(work, 'groups.mkv'), 2_000_000);
  const expected = programDump(work, 'groups.mkv');
  let size = 0;
  let pieces = 0;
  let matches = true;
  for await (const piece of tarvok.dumpChunks(groups, { name: 'groups.mkv', bytes: true })) {
    matches &&= Buffer.compare(piece, expected.subarray(size, size + piece.length)) === 0;
    size += piece.length;
    pieces += 1;
  }
  assert.ok(matches);
  assert.equal(size, expected.length);
  assert.ok(pieces > 10, `${pieces} pieces`);
});

test('cancelling', async () => {
  const big = makeLargeFile(path.join(work, 'big-to-cancel.mkv'));
  const before = new AbortController();
  before.abort();
  await assert.rejects(tarvok.dump(big, { signal: before.signal }), { name: 'AbortError' });
  // Under way: a stream that never ends.
  const controller = new AbortController();
  async function* endless() {
    for (;;) {
      yield new Uint8Array([0xec, 0x80]);
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
  }
  const dumping = tarvok.dump(endless(), { name: 'endless', signal: controller.signal });
  setTimeout(() => controller.abort(), 100);
  await assert.rejects(dumping, { name: 'AbortError' });
  // In pieces, while they are taken.
  const groups = makeGroups(path.join(work, 'groups-to-cancel.mkv'), 1_000_000);
  const midway = new AbortController();
  let taken = 0;
  await assert.rejects((async () => {
    for await (const piece of tarvok.dumpChunks(groups, { signal: midway.signal })) {
      taken += piece.length;
      midway.abort();
    }
  })(), { name: 'AbortError' });
  assert.ok(taken > 0);
  // The package still dumps.
  assert.equal(await tarvok.dump(path.join(dataDir, 'real', 'live.webm'), { name: 'live.webm' }),
    fs.readFileSync(path.join(dataDir, 'real', 'live.webm.dump'), 'utf8'));
});

test('an input that cannot be read', async () => {
  const missing = path.join(work, 'missing.mkv');
  await assert.rejects(tarvok.dump(missing),
    (error) => error.code === 'ERR_TARVOK_UNREADABLE' && error.message.includes(`cannot read ${missing}`));
  await assert.rejects(tarvok.dump(work), (error) => error.code === 'ERR_TARVOK_UNREADABLE' && /directory/.test(error.message));
  await assert.rejects(tarvok.dump(42), TypeError);
});

test('memory running out', async () => {
  const groups = makeGroups(path.join(work, 'too-many.mkv'), 4_000_000);
  await assert.rejects(tarvok.dump(groups, { name: 'too-many.mkv', memoryLimit: 32 << 20 }),
    (error) => error.code === 'ERR_TARVOK_MEMORY' &&
      error.message === 'tarvok: too-many.mkv: memory ran out while reading it; its tree is not printed');
  // In pieces, the diagnostics printed before come first, as the program
  // prints them; then the package still dumps.
  const reported = path.join(work, 'reported-too-many.mkv');
  fs.writeFileSync(reported, Buffer.concat([Buffer.from([0xfe, 0x80]), fs.readFileSync(groups)]));
  const taken = [];
  await assert.rejects((async () => {
    for await (const piece of tarvok.dumpChunks(reported, { name: 'r.mkv', memoryLimit: 32 << 20 })) taken.push(piece);
  })(), { code: 'ERR_TARVOK_MEMORY' });
  assert.equal(taken.join(''), 'unknown element fonud in <r.mkv>\nignore(0 bytes).[vint] <1> 0xFE\n');
  assert.equal(await tarvok.dump(path.join(dataDir, 'real', 'vp9-opus.webm'), { name: 'vp9-opus.webm' }),
    fs.readFileSync(path.join(dataDir, 'real', 'vp9-opus.webm.dump'), 'utf8'));
});

test('dumps at once share nothing', async () => {
  const dir = path.join(dataDir, 'real');
  const names = ['full.mkv', 'gst.mkv', 'recorder.webm', 'subtitles.mks'];
  const dumps = await Promise.all(names.flatMap((name) => [
    tarvok.dump(path.join(dir, name), { name }),
    tarvok.dump(fs.createReadStream(path.join(dir, name)), { name }),
  ]));
  names.forEach((name, i) => {
    assert.equal(dumps[2 * i], fs.readFileSync(path.join(dir, `${name}.dump`), 'utf8'), name);
    assert.equal(dumps[2 * i + 1], fs.readFileSync(path.join(dir, `${name}.dump`), 'utf8'), `${name} as a stream`);
  });
});

test('npx tarvok, against the program', () => {
  const dir = path.join(dataDir, 'real');
  const files = ['vp9-opus.webm', 'missing.mkv', 'full.cut-middle.mkv', dataDir, 'subtitles.mks'].map((name) => path.resolve(dir, name));
  const npx = run('npx', ['--offline', 'tarvok', ...files], { cwd: installFolder() });
  const expected = run(program, files);
  assert.equal(npx.status, expected.status);
  assert.equal(npx.status, 0);
  assert.ok(npx.out.equals(expected.out));
  assert.equal(run('npx', ['--offline', 'tarvok'], { cwd: installFolder() }).out.length, 0);
  // Standard input, a pipe, and a file given as standard input.
  const live = path.join(dir, 'live.cut-middle.webm');
  const programStdin = throughPipe(program, ['/dev/stdin'], live).out.toString();
  assert.match(programStdin, /^\[\/dev\/stdin\]$/m);
  // - is a path like any other, as for the program: a file named -, here
  // absent (nothing printed), then present; standard input is not read.
  const dash = path.join(installFolder(), '-');
  try {
    for (const present of [false, true]) {
      if (present) fs.copyFileSync(live, dash);
      const piped = path.join(dir, 'vp9-opus.webm');
      const npxDash = throughPipe('npx', ['--offline', 'tarvok', '-'], piped, { cwd: installFolder() });
      const programDash = throughPipe(program, ['-'], piped, { cwd: installFolder() });
      assert.ok(npxDash.out.equals(programDash.out));
      assert.equal(npxDash.out.length > 0, present);
    }
  } finally {
    fs.rmSync(dash, { force: true });
  }
  const redirected = run('sh', ['-c', `npx --offline tarvok /dev/stdin < '${live}'`], { cwd: installFolder() });
  assert.equal(redirected.out.toString(), run('sh', ['-c', `'${program}' /dev/stdin < '${live}'`]).out.toString());
});

test('wrong options fail up front with an Error that names the option', async () => {
  const file = path.join(dataDir, 'real', 'live.webm');
  await assert.rejects(tarvok.dump(file, { memoryLimit: 'x' }), { name: 'TypeError', message: /options\.memoryLimit/ });
  await assert.rejects(tarvok.dump(file, { memoryLimit: 1024 }), { name: 'RangeError', message: /options\.memoryLimit/ });
  await assert.rejects(tarvok.dump(file, { name: 5 }), { name: 'TypeError', message: /options\.name/ });
  await assert.rejects(tarvok.dump(file, { signal: 'stop' }), { name: 'TypeError', message: /options\.signal/ });
  await assert.rejects(tarvok.check(file, { crc: 1 }), { name: 'TypeError', message: /options\.crc/ });
});

test('a cancelled call rejects with its signal\'s reason', async () => {
  const file = path.join(dataDir, 'real', 'live.webm');
  const reason = new Error('no longer wanted');
  await assert.rejects(tarvok.dump(file, { signal: AbortSignal.abort(reason) }), (error) => error === reason);
  const timeout = AbortSignal.timeout(1);
  await new Promise((resolve) => setTimeout(resolve, 20));
  await assert.rejects(tarvok.dump(file, { signal: timeout }), { name: 'TimeoutError' });
});

test('an unreadable path says why, as Node does', async () => {
  await assert.rejects(tarvok.dump(path.join(work, 'missing.webm')), (error) => {
    assert.equal(error.code, 'ERR_TARVOK_UNREADABLE');
    assert.equal(error.syscall, 'open');
    assert.equal(typeof error.errno, 'number');
    assert.equal(error.cause.code, 'ENOENT');
    return true;
  });
});

test('an fs.ReadStream is named by its path', async () => {
  const file = path.join(dataDir, 'real', 'live.webm');
  assert.match(await tarvok.dump(fs.createReadStream(file)), new RegExp(`^\\[${file.replace(/[.]/g, '\\.')}\\]$`, 'm'));
});

// check() and npx tarvok-check, installed from the packed .tgz, against the
// tarvok-check program: the findings of every fixture that has any, by
// path and by bytes; CRC-32s verified or not; npx's lines, JSON and status.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { dataDir, installFolder, loadPackage, program, programFindings, run } from './helpers.mjs';

const tarvok = await loadPackage();
const checkProgram = path.join(path.dirname(program), 'tarvok-check');

test('check() finds what tarvok-check finds, in every fixture with findings', async () => {
  let compared = 0;
  for (const folder of ['real', 'damaged', 'check']) {
    const dir = path.join(dataDir, folder);
    for (const name of fs.readdirSync(dir).sort()) {
      const golden = path.join(dir, `${name}.check`);
      if (!fs.existsSync(golden) || fs.statSync(golden).size === 0) continue;
      const expected = programFindings(dir, name);
      assert.deepEqual(await tarvok.check(path.join(dir, name), { name }), expected, `${name}: a path`);
      const bytes = new Uint8Array(fs.readFileSync(path.join(dir, name)));
      assert.deepEqual(await tarvok.check(bytes, { name }), expected, `${name}: bytes`);
      compared += 1;
    }
  }
  assert.ok(compared > 30, `${compared} fixtures with findings`);
});

test('check() verifies CRC-32s unless told not to', async () => {
  const file = path.join(dataDir, 'check', 'crc.flipped-payload.mkv');
  const verified = await tarvok.check(file);
  assert.deepEqual(verified.map(({ kind, offset, time }) => ({ kind, offset, time })),
    [{ kind: 'crc', offset: 3321, time: 0.241 }]);
  assert.deepEqual(await tarvok.check(file, { crc: false }), []);
  await assert.rejects(tarvok.check(file, { crc: 'yes' }), TypeError);
});

test('npx tarvok-check, against the program', () => {
  const dir = path.join(dataDir, 'real');
  const cases = [['live.webm', 'vp9-opus.cut-middle.webm'], ['--json', 'recorder.webm'], ['vp9-opus.webm'],
    ['missing.webm', 'live.webm'], []];
  for (const names of cases) {
    const args = names.map((name) => (name.startsWith('--') ? name : path.join(dir, name)));
    const npx = run('npx', ['--offline', 'tarvok-check', ...args], { cwd: installFolder() });
    const expected = run(checkProgram, args);
    assert.equal(npx.status, expected.status, names.join(' '));
    assert.equal(npx.out.toString(), expected.out.toString(), names.join(' '));
  }
});

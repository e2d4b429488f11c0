// The package's types, as a TypeScript user meets them: a typed example
// (typed/example.ts) type-checks with Node's types and without the DOM
// library, against the package installed from its .tgz.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { installFolder, run } from './helpers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

test('a typed example type-checks without the DOM library', () => {
  const folder = installFolder();
  for (const name of ['example.ts', 'tsconfig.json']) fs.copyFileSync(path.join(here, 'typed', name), path.join(folder, name));
  // Node's types from this test's own packages.
  fs.mkdirSync(path.join(folder, 'node_modules', '@types'), { recursive: true });
  fs.cpSync(path.join(here, 'node_modules', '@types', 'node'), path.join(folder, 'node_modules', '@types', 'node'), { recursive: true });
  fs.cpSync(path.join(here, 'node_modules', 'undici-types'), path.join(folder, 'node_modules', 'undici-types'), { recursive: true });
  const tsc = run(path.join(here, 'node_modules', '.bin', 'tsc'), ['--noEmit', '-p', folder], { cwd: folder });
  assert.equal(tsc.status, 0, tsc.out.toString() + tsc.err);
});

// A typed user of the package: it must type-check with Node's types and
// without the DOM library (tsc --noEmit, run by types.test.mjs).
import fs from 'node:fs';

import { check, createFixer, dump, dumpChunks, type Finding, type Fixer, type TarvokError, type TarvokErrorCode } from 'tarvok';

export async function use(path: string, asBytes: boolean, signal: AbortSignal): Promise<number> {
  const text: string = await dump(path, { signal, memoryLimit: 64 * 1024 * 1024 });
  for await (const piece of dumpChunks(path, { bytes: true })) {
    const bytes: Uint8Array = piece;
    void bytes;
  }
  // A flag known only when the program runs: pieces of either kind.
  for await (const piece of dumpChunks(fs.createReadStream(path), { bytes: asBytes })) {
    const either: string | Uint8Array = piece;
    void either;
  }
  const findings: Finding[] = await check(new Uint8Array(await fs.promises.readFile(path)), { name: 'x.mkv', crc: false });
  const errors = findings.filter((f) => f.severity === 'error' && f.time !== null);
  try {
    await dump('missing.mkv');
  } catch (error) {
    const code: TarvokErrorCode = (error as TarvokError).code;
    if (code === 'ERR_TARVOK_UNREADABLE') return (error as TarvokError).errno ?? -1;
  }
  return text.length + errors.length;
}

// A recording fixed as it comes, its chunks pushed in turn.
export async function record(chunks: Uint8Array[], to: string): Promise<boolean> {
  const fixer: Fixer = createFixer({ to, crc: false });
  for (const chunk of chunks) await fixer.push(chunk);
  const { readAgain, lost } = await fixer.finish();
  return readAgain || lost;
}

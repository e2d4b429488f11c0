// A browser's fixed copy written into a file of the origin's private file
// system: the engine's worker copies the input into it as the engine reads
// it, and the engine writes the new bytes over that copy (the engine's
// web/tarvok_engine_output.h). A copy of gigabytes then costs its writing,
// where a Blob of slices costs a fraction of a millisecond for each of its
// tens of thousands of slices.
//
// Each page that fixes holds a session: a folder of its own, and a Web
// Lock of the same name for as long as the page lives, so that the files
// stay readable while the page may use them. The first fix of a session
// removes the folders of sessions whose lock nobody holds: pages gone.
// Where the browser offers no such file (no origin private file system, a
// page opened from disk, a private window), or writing it fails, the copy
// is a Blob of slices as before: the same bytes.
const kFolder = 'tarvok-fixed';
const kLockPrefix = 'tarvok-fixed-';
// Parts in which the copy reads again what the engine read before it began.
const kFillPart = 4 << 20;
// The input's first bytes are kept, up to this many: the plan reads its
// heads again at the end, and a recording's chunks are a round trip away.
const kHeadKept = 1 << 20;

let session = null;

// A name that no other session or copy has.
const uniqueName = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
// The folder of every session's copies.
const copiesFolder = (root) => root.getDirectoryHandle(kFolder, { create: true });

/**
 * Whether the engine wrote the copy itself and the worker gave it whole,
 * from a fix's plan lines (parsed) and the File the worker gave, if any:
 * true, false (the plan is to be carried out), or null: the plan says the
 * copy was written ({"written":size}) but it did not come (its file could
 * not be closed), and there is no plan to carry out.
 */
export function writtenCopy(lines, output) {
  const written = lines.length === 2 && lines[1].written !== undefined;
  if (written && output?.size !== lines[1].written) return null;
  return written;
}

/**
 * The name of this page's session, once its lock is held; null where the
 * browser offers no such files. Called on the caller's side of the worker.
 * @returns {Promise<string | null>}
 */
export function outputSession() {
  session ??= (async () => {
    const { locks, storage } = globalThis.navigator ?? {};
    if (!locks || typeof storage?.getDirectory !== 'function') return null;
    const root = await storage.getDirectory();  // rejects where it is not offered
    const name = uniqueName();
    // Held until the page goes: the request's promise never settles.
    await new Promise((granted, refused) => {
      locks.request(kLockPrefix + name, () => {
        granted();
        return new Promise(() => {});
      }).catch(refused);
    });
    await sweep(root, name, locks).catch(() => {});
    return name;
  })().catch(() => null);
  return session;
}

// Removes the folders of the sessions whose lock nobody holds.
async function sweep(root, kept, locks) {
  const folder = await copiesFolder(root);
  const held = new Set(((await locks.query()).held ?? []).map((lock) => lock.name));
  const gone = [];
  for await (const name of folder.keys()) {
    if (name !== kept && !held.has(kLockPrefix + name)) gone.push(name);
  }
  for (const name of gone) await folder.removeEntry(name, { recursive: true }).catch(() => {});
}

/**
 * A new file for one fixed copy in session's folder, opened for writing;
 * null where it cannot be. Called in the worker.
 * @param {string} name the session's
 */
export async function openOutput(name) {
  if (typeof name !== 'string' || typeof globalThis.navigator?.storage?.getDirectory !== 'function') return null;
  try {
    const root = await navigator.storage.getDirectory();
    const folder = await (await copiesFolder(root)).getDirectoryHandle(name, { create: true });
    const fileName = uniqueName();
    const handle = await folder.getFileHandle(fileName, { create: true });
    return { folder, fileName, handle, access: await handle.createSyncAccessHandle() };
  } catch {
    return null;
  }
}

/**
 * The engine's hooks for writing its copy into opened, for an input (the
 * engine's: read(heap, at, n, position)): tapped(input) is the input that
 * the engine is to read, whose reads are copied into the file from where
 * the engine says the copy begins; finish() closes the file and resolves to
 * it (a File) where the engine wrote it whole, else removes it and
 * resolves to null.
 */
export function outputWriter(opened, input) {
  const { access } = opened;
  let inputAt = -1;   // where the copy begins in the input, and in the file
  let outputAt = 0;
  let covered = 0;    // the copy holds the input from inputAt up to here
  let readEnd = 0;    // how far the engine has read
  let frozen = false;
  let failed = false;
  let size = -1;      // the file's, once the engine wrote it whole
  // The copy of the engine's last read, not yet written: the new bytes that
  // fall in it (a Cluster's size, as it ends) are set in it, not written
  // apart, a few bytes at a time.
  let pending = null;
  let pendingAt = 0;
  let room = new Uint8Array(0);  // pending's memory, kept: fresh memory costs its page faults
  const head = new Uint8Array(kHeadKept);
  let headEnd = 0;  // the input's bytes up to here are in head
  const write = (bytes, at) => {
    if (failed) return false;
    try {
      failed = access.write(bytes, { at }) !== bytes.length;
    } catch {
      failed = true;
    }
    return !failed;
  };
  const flush = () => {
    if (pending) write(pending, pendingAt);
    pending = null;
  };
  const put = (bytes, at) => {
    if (pending && at >= pendingAt && at + bytes.length <= pendingAt + pending.length) {
      pending.set(bytes, at - pendingAt);
      return !failed;
    }
    if (pending && at < pendingAt + pending.length && at + bytes.length > pendingAt) flush();
    return write(bytes, at);
  };
  // Bytes of the input at covered, which extend the copy.
  const extend = (bytes) => {
    flush();
    if (room.length < bytes.length) room = new Uint8Array(bytes.length);
    pending = room.subarray(0, bytes.length);
    pending.set(bytes);
    pendingAt = outputAt + covered - inputAt;
    covered += bytes.length;
  };
  // What the engine read: bytes at position. Only what extends the copy
  // without a gap is copied; bytes it holds already are not written again
  // (new bytes may stand over them).
  const took = (bytes, position) => {
    readEnd = Math.max(readEnd, position + bytes.length);
    if (position <= headEnd && headEnd < kHeadKept && position + bytes.length > headEnd) {
      const part = bytes.subarray(headEnd - position, Math.min(bytes.length, kHeadKept - position));
      head.set(part, headEnd);
      headEnd += part.length;
    }
    if (inputAt < 0 || frozen || failed || position > covered || position + bytes.length <= covered) return;
    extend(bytes.subarray(covered - position));
  };
  // The bytes the engine read before it said where the copy begins.
  const fill = () => {
    const part = new Uint8Array(Math.min(kFillPart, Math.max(0, readEnd - covered)));
    while (covered < readEnd && !failed) {
      const got = input.read(part, 0, Math.min(part.length, readEnd - covered), covered);
      if (got <= 0) failed = true;
      else extend(part.subarray(0, got));
    }
  };
  const hooks = {
    begin(from, to) {
      inputAt = from;
      outputAt = to;
      covered = from;
      fill();
    },
    held: (freeze) => {
      frozen ||= Boolean(freeze);
      return failed || inputAt < 0 ? -1 : covered;
    },
    put,
    written: (total) => { size = total; },
  };
  const tapped = Object.create(input);
  tapped.read = (heap, at, n, position) => {
    if (position + n <= headEnd) {
      heap.set(head.subarray(position, position + n), at);
      return n;
    }
    const got = input.read(heap, at, n, position);
    if (got > 0) took(heap.subarray(at, at + got), position);
    return got;
  };
  return {
    hooks,
    tapped,
    async finish() {
      flush();
      let whole = size >= 0 && !failed;
      try {
        // Not flushed to the disk: the copy is read back, not kept.
        if (whole) access.truncate(size);
      } catch {
        whole = false;
      }
      access.close();
      const file = whole ? await opened.handle.getFile().catch(() => null) : null;
      if (file?.size === size) return file;
      await opened.folder.removeEntry(opened.fileName).catch(() => {});
      return null;
    },
  };
}

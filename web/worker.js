// The dump runs here, off the page's thread. The engine (the C++ reader
// compiled to WebAssembly, defined above this script) reads each File
// through Blob.slice as it goes, so only the bytes it reads are loaded, and
// hands over the dump in chunks as it prints it. Messages to the page:
//   { type: 'headers', headers }            the text of each header code, from 0x20 on
//   { type: 'progress', read }              bytes of the files read so far
//   { type: 'chunk', bytes }                the next piece of the dump (transferred); a
//                                           header's two bytes are never split
//   { type: 'done', elements, milliseconds }
//   { type: 'error', message, memory }      memory: true when memory ran out
'use strict';

const kProgressEvery = 100;  // ms between progress messages at most

// Words that browsers use when memory runs out in a worker.
function aboutMemory(error) {
  return /memory|allocation failed|Cannot enlarge|OOM/i.test(String(error && error.message ? error.message : error));
}

// The engine is made as soon as the worker starts, so that a worker made
// ahead of a pick is ready for it.
const engineReady = createTarvok({ printErr: () => {} });

self.onmessage = async (event) => {
  const files = event.data.files;
  try {
    const engine = await engineReady;
    const FS = engine.FS;
    const headers = [];
    for (let code = 0x20; ; code += 1) {
      const header = engine.ccall('tarvok_header', 'string', ['number'], [code]);
      if (!header) break;
      headers.push(header);
    }
    self.postMessage({ type: 'headers', headers });
    // A piece that ends with a header's first byte keeps it for the next.
    let carry = 0;
    engine.onDumpChunk = (view) => {
      const keep = view[view.length - 1] === 0 ? 1 : 0;
      const bytes = new Uint8Array(carry + view.length - keep);
      bytes.set(view.subarray(0, view.length - keep), carry);
      carry = keep;
      self.postMessage({ type: 'chunk', bytes }, [bytes.buffer]);
    };

    // Every read of the files passes here: progress comes from it, and a
    // file that cannot be read is noted. The C library also asks for zero
    // bytes after every read; in a worker each ask is a round trip to the
    // browser's process, so none is made for it.
    let before = 0;      // bytes of the files already done
    let reached = 0;     // the furthest byte read in the current file
    let lastProgress = 0;
    let readError = null;
    const workerfs = FS.filesystems.WORKERFS.stream_ops;
    const readBlob = workerfs.read;
    workerfs.read = (stream, buffer, offset, length, position) => {
      if (length === 0) return 0;
      let got;
      try {
        got = readBlob(stream, buffer, offset, length, position);
      } catch (error) {
        // The reader sees a failed read, which ends the file for it; the
        // page is told once the dump is done.
        readError = readError || { name: stream.node.name, error };
        throw new FS.ErrnoError(29);  // EIO
      }
      reached = Math.max(reached, position + got);
      const now = performance.now();
      if (now - lastProgress >= kProgressEvery) {
        lastProgress = now;
        self.postMessage({ type: 'progress', read: before + reached });
      }
      return got;
    };

    const started = performance.now();
    let elements = 0;
    const ranOut = [];
    if (!engine.ccall('tarvok_begin', 'number', [], [])) throw new Error('cannot open the dump');
    files.forEach((file, index) => {
      // One folder a file, so that two files of one name stay apart; the
      // dump names each by its own name, as the program names a path.
      const folder = '/in' + index;
      FS.mkdir(folder);
      FS.mount(FS.filesystems.WORKERFS, { files: [file] }, folder);
      FS.chdir(folder);
      reached = 0;
      const count = engine.ccall('tarvok_dump', 'number', ['string'], [file.name]);
      if (count < 0) ranOut.push(file.name);
      else elements += count;
      FS.chdir('/');
      FS.unmount(folder);
      FS.rmdir(folder);
      before += file.size;
      self.postMessage({ type: 'progress', read: before });
    });
    if (!engine.ccall('tarvok_end', 'number', [], [])) throw new Error('cannot write the dump');
    if (readError) {
      self.postMessage({ type: 'error', message: 'cannot read ' + readError.name + ': ' + (readError.error.message || readError.error) });
    } else if (ranOut.length > 0) {
      self.postMessage({ type: 'error', memory: true, message: 'reading ' + ranOut.join(', ') +
        ' needs more than the browser gives this page, so its tree is not shown (the tarvok program has no such limit)' });
    } else {
      self.postMessage({ type: 'done', elements, milliseconds: performance.now() - started });
    }
  } catch (error) {
    self.postMessage({ type: 'error', memory: aboutMemory(error), message: String(error && error.message ? error.message : error) });
  }
};

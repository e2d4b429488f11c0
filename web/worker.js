// The dump runs here, off the page's thread. The engine (the C++ reader
// compiled to WebAssembly, defined above this script) reads each File
// through Blob.slice as it goes, so only the bytes it reads are loaded.
'use strict';

self.onmessage = async (event) => {
  const files = event.data.files;
  try {
    const engine = await createTarvok();
    const FS = engine.FS;
    // The C library asks for zero bytes after every read; in a worker each
    // ask is a round trip to the browser's process, so none is made for it.
    const workerfs = FS.filesystems.WORKERFS.stream_ops;
    const readBlob = workerfs.read;
    workerfs.read = (stream, buffer, offset, length, position) =>
      length === 0 ? 0 : readBlob(stream, buffer, offset, length, position);
    const started = performance.now();
    let elements = 0;
    if (!engine.ccall('tarvok_begin', 'number', ['string'], ['/dump.txt'])) throw new Error('cannot open the dump');
    files.forEach((file, index) => {
      // One folder a file, so that two files of one name stay apart; the
      // dump names each by its own name, as the program names a path.
      const folder = '/in' + index;
      FS.mkdir(folder);
      FS.mount(FS.filesystems.WORKERFS, { files: [file] }, folder);
      FS.chdir(folder);
      elements += engine.ccall('tarvok_dump', 'number', ['string'], [file.name]);
      FS.chdir('/');
      FS.unmount(folder);
      FS.rmdir(folder);
    });
    if (!engine.ccall('tarvok_end', 'number', [], [])) throw new Error('cannot write the dump');
    const bytes = FS.readFile('/dump.txt');
    FS.unlink('/dump.txt');
    self.postMessage({ bytes, elements, milliseconds: performance.now() - started }, [bytes.buffer]);
  } catch (error) {
    self.postMessage({ error: String(error && error.message ? error.message : error) });
  }
};

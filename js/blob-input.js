// A File or Blob read synchronously in a browser's worker, a slice at a
// time, as the engine asks: the npm package's worker and the web page's
// read files so.

/**
 * The engine's input over blob. With stream, it is read as a stream (for
 * one gathered from a stream: its end is then the normal end of its top
 * level). onRead(end) learns the end of each read.
 */
export function blobInput(blob, { stream = false, onRead } = {}) {
  const reader = new FileReaderSync();
  const input = {
    length: stream ? -1 : blob.size,
    error: null,
    read(heap, at, n, position) {
      try {
        const bytes = new Uint8Array(reader.readAsArrayBuffer(blob.slice(position, position + n)));
        heap.set(bytes, at);
        onRead?.(position + bytes.length);
        return bytes.length;
      } catch (error) {
        // The engine sees the end; its caller is told why.
        input.error = error.message || String(error);
        return -1;
      }
    },
  };
  return input;
}

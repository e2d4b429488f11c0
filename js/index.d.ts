// Types of the tarvok package: the dump of EBML files (Matroska, WebM) as
// the tarvok program prints it, from Node.js and browsers.

/** What tarvok reads. Paths (string, or a file: URL) are for Node.js only. */
export type Input =
  | string
  | URL
  | Blob
  | ArrayBuffer
  | ArrayBufferView
  | ReadableStream<Uint8Array>
  | AsyncIterable<Uint8Array>;

export interface DumpOptions {
  /**
   * The name printed in the dump's `[name]` line and in its diagnostics. By
   * default the path as given, or the File's name; bytes and streams have
   * none, so they need one.
   */
  name?: string;
  /** Cancels the dump under way; it then rejects with an `AbortError`. */
  signal?: AbortSignal;
  /**
   * The most memory the engine may take, in bytes: at least 16 MiB, at most
   * (and by default) 4 GiB. When a file's tree needs more, the dump rejects
   * with an Error whose `code` is `ERR_TARVOK_MEMORY`.
   */
  memoryLimit?: number;
}

export interface DumpChunksOptions extends DumpOptions {
  /**
   * The pieces as the bytes that the program prints (Uint8Array) rather
   * than as text decoded from UTF-8: texts in a file print as their bytes,
   * which need not be UTF-8.
   */
  bytes?: boolean;
}

/**
 * The whole dump of an input, as the tarvok program prints it for the same
 * bytes: its diagnostics, then `[name]` and the tree. Files are read as the
 * engine asks, never whole: in Node.js with positioned reads, in browsers a
 * Blob slice at a time.
 *
 * Rejects with an Error whose `code` is `ERR_TARVOK_UNREADABLE` when the
 * input cannot be read (the message names it), `ERR_TARVOK_MEMORY` when
 * memory runs out, and an `AbortError` when `options.signal` cancels it.
 */
export function dump(input: Input, options?: DumpOptions): Promise<string>;

/**
 * The same dump in pieces, as it is printed: for dumps too large for one
 * string. A piece is taken before the next is made (in a browser page
 * without cross-origin isolation, pieces are made as fast as they come).
 */
export function dumpChunks(input: Input, options?: DumpChunksOptions & { bytes?: false }): AsyncIterable<string>;
export function dumpChunks(input: Input, options: DumpChunksOptions & { bytes: true }): AsyncIterable<Uint8Array>;

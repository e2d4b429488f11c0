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
   * default the path as given, the File's name, or an `fs.ReadStream`'s
   * path; bytes and other streams have none, so they need one.
   */
  name?: string;
  /**
   * Cancels the call under way; it then rejects with the signal's `reason`
   * (an `AbortError` by default, a `TimeoutError` from
   * `AbortSignal.timeout()`).
   */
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
export function dumpChunks(input: Input, options: DumpChunksOptions): AsyncIterable<string | Uint8Array>;

/** The codes of the package's own errors. */
export type TarvokErrorCode =
  | 'ERR_TARVOK_UNREADABLE'
  | 'ERR_TARVOK_MEMORY'
  | 'ERR_TARVOK_NOT_EBML'
  | 'ERR_TARVOK_NOTHING_TO_SAVE';

/**
 * The Error with which a call rejects when its input cannot be read
 * (`ERR_TARVOK_UNREADABLE`; for a path in Node.js, with the system's
 * `errno` and `syscall`, and its error as `cause`), or when memory runs out
 * (`ERR_TARVOK_MEMORY`). Wrong options reject with a `TypeError` or
 * `RangeError` naming the option; a cancelled call with its signal's
 * `reason`.
 */
export interface TarvokError extends Error {
  code: TarvokErrorCode;
  errno?: number;
  syscall?: string;
}

/** Options of check(): those of dump(), and whether to verify CRC-32s. */
export interface CheckOptions extends DumpOptions {
  /**
   * Verify every CRC-32 element, which reads every byte of the input
   * (default true); without, data is passed over as the dump passes it.
   */
  crc?: boolean;
}

/** One finding, with the fields of `tarvok-check --json`. */
export interface Finding {
  /** The name of the input, as in the dump's `[name]` line. */
  path: string;
  /** Bytes from the start of the input (exact below 2^53). */
  offset: number;
  kind:
    | 'crc'
    | 'cues'
    | 'seek'
    | 'zeros'
    | 'stray-id'
    | 'overrun'
    | 'cut'
    | 'lost-start'
    | 'header'
    | 'id-length'
    | 'size-length'
    | 'id-encoding'
    | 'placement'
    | 'count'
    | 'value'
    | 'block'
    | 'not-ebml'
    | 'unknown-size'
    | 'no-cues'
    | 'no-duration'
    | 'version'
    | 'unknown-id'
    | 'webm'
    | 'doctype';
  severity: 'error' | 'note';
  /** The time of the Cluster concerned, in seconds; null without one. */
  time: number | null;
  /** After damage, where reading went on; null without. */
  resume: number | null;
  /** What is wrong and what it costs, in words. */
  message: string;
}

/**
 * What is wrong with an input, and where, as `tarvok-check --json` says it:
 * its findings in file order. Rejects as dump() does.
 */
export function check(input: Input, options?: CheckOptions): Promise<Finding[]>;

/**
 * Sets where a browser fetches tarvok's worker (`worker-browser.js`) and
 * engine (`tarvok-engine.wasm`) from: a folder's URL, which may be relative
 * to the page. By default they are beside the package's module, which a
 * bundler that moves the module (esbuild) leaves behind. No effect in
 * Node.js.
 */
/** The options of fix(). */
export interface FixOptions extends DumpOptions {
  /** A fresh CRC-32 for the masters it rewrites that had none (tarvok-fix --crc). */
  crc?: boolean;
  /**
   * In Node.js, where the fixed file goes: a path (written through a
   * temporary file beside it and renamed at the end) or a writable stream.
   */
  to?: string | URL | { write(chunk: Uint8Array): boolean; once(event: string, listener: (...args: unknown[]) => void): unknown };
}

/** One change of a fix, as tarvok-fix --json says it. */
export interface FixChange {
  kind: 'sizes' | 'duration' | 'tags' | 'cues' | 'seekhead' | 'offsets' | 'header' | 'dropped' | 'left-out' | 'crc';
  message: string;
  /** For dropped and left-out: where in the input, and how many bytes; for crc, the master's offset. */
  offset?: number;
  bytes?: number;
}

/** What fix() resolves to; blob in a browser alone. */
export interface FixResult {
  /** The fixed file (browser), with the input's type: a file of the origin's private file system, or slices of the input and new bytes. */
  blob?: Blob;
  changes: FixChange[];
  /** Damage was left out. */
  lost: boolean;
  /** The input was damaged: damage was left out, or kept (a CRC-32 that does not match, a crc change). */
  damaged: boolean;
}

/**
 * A sound, seekable copy of an input, as tarvok-fix writes it: known
 * sizes, a SeekHead, a Duration and Cues, every intact block byte for
 * byte. A File or Blob is never read whole. Rejects with the code
 * ERR_TARVOK_NOT_EBML for an input without a Segment, and
 * ERR_TARVOK_NOTHING_TO_SAVE for one without a whole Tracks or without a
 * block of a declared track (nothing a copy could play).
 */
export function fix(input: Input, options?: FixOptions): Promise<FixResult>;

/** The options of createFixer(): fix()'s, and the recording's type. */
export interface FixerOptions extends FixOptions {
  /** The type of the fixed Blob (browser); by default the first chunk's, else video/webm. */
  type?: string;
}

/** A fix that reads a recording as it is made. */
export interface Fixer {
  /**
   * Takes the next chunk of the recording: a Blob (MediaRecorder's
   * dataavailable) or bytes, copied at once. Resolves once the chunk is kept.
   */
  push(chunk: Blob | ArrayBuffer | ArrayBufferView): Promise<void>;
  /**
   * The recording has ended: resolves to what fix() gives for all its
   * chunks, byte for byte, and readAgain: whether its chunks were read
   * again at finish() (a page that is not cross-origin isolated, or a
   * recording that held damage or was cut).
   */
  finish(): Promise<FixResult & { readAgain: boolean }>;
  /** Drops the recording and what was kept of it. */
  cancel(): Promise<void>;
}

/**
 * A fix that reads a recording as it is made (where the engine's worker can
 * wait for bytes: Node.js, and pages that are cross-origin isolated; else
 * the chunks are read at finish()). In Node.js, options.to says where
 * finish() writes the copy.
 */
export function createFixer(options?: FixerOptions): Fixer;

export function configure(options: { assets?: string | URL }): void;

// The dump as the page keeps it: the chunks that arrived, in which each
// element header is two bytes (0, then its code), with the start of every
// 64th line. It is never one string, so that dumps of several GiB fit;
// lines are expanded to text only to be shown, copied or saved, and
// searched in their compact form. Offsets are plain numbers (exact to 2^53).
//
// The engine marks the lines that have a record of places: a tree line
// begins with a header; a line of diagnostics with a mark, two bytes (0,
// then the code of its kind) that stand for no text.
import { grown, lastAtMost } from './arrays.js';

export const kSampleEvery = 64;  // the start of every 64th line is kept
export const kNewline = 10;
export const kHeader = 0;        // a header's or a mark's first byte; its code follows
const kReportLine = 1;           // codes of marks
const kUnknownLine = 2;          // an unknown element's first line
const kUnknownGoesOn = 3;        // its second line, which shares its first line's record
const kSearchPiece = 1 << 20;    // bytes of the dump that a search takes at a time
const kBracket = 0x5b;           // '[': a file's path line

export const decoder = new TextDecoder('utf-8');
export const encoder = new TextEncoder();

export class Dump {
  // headers: the header text of each definition, by code (null for none).
  constructor(headers) {
    this.headers = headers.map((header) => (header == null ? null : encoder.encode(header)));
    this.masters = headers.map((header) => header != null && header.endsWith('(  master):'));
    // Marks stand for no text.
    for (const mark of [kReportLine, kUnknownLine, kUnknownGoesOn]) this.headers[mark] = new Uint8Array(0);
    // What each code adds to the text's size.
    this.growth = new Float64Array(256);
    this.headers.forEach((header, code) => { if (header) this.growth[code] = header.length - 2; });
    this.textSize = 0;  // bytes of the text that the chunks stand for
    this.chunks = [];
    this.starts = [];  // offset of each chunk
    this.size = 0;
    this.newlines = 0;
    this.samples = new Float64Array(1024);
    // Lines before each sample that have a record of their place: tree
    // lines (an element or a folded run: they begin with a header) and
    // diagnostics (a report, an unknown element's first line).
    this.treeBefore = new Float64Array(1024);
    this.diagnosticsBefore = new Float64Array(1024);
    this.sampleCount = 1;  // samples[0] = 0, the start of line 0
    this.untilSample = kSampleEvery;
    this.lastByte = kNewline;
    this.treeLines = 0;
    this.diagnosticsLines = 0;
  }

  // One pass over the bytes: lines are short and headers many, so a plain
  // loop beats a search for each.
  append(bytes) {
    const base = this.size;
    this.chunks.push(bytes);
    this.starts.push(base);
    this.size += bytes.length;
    let newlines = 0, growth = 0;
    for (let i = 0; i < bytes.length; i += 1) {
      const byte = bytes[i];
      if (byte === kNewline) {
        newlines += 1;
        if (--this.untilSample === 0) {
          this.untilSample = kSampleEvery;
          this.addSample(base + i + 1);
        }
      } else if (byte === kHeader) {
        // A header or a mark begins its line, and a header's code is never
        // a mark's: the line's record is counted here.
        const code = bytes[i + 1];
        if (code === kReportLine || code === kUnknownLine) this.diagnosticsLines += 1;
        else if (code !== kUnknownGoesOn) this.treeLines += 1;
        growth += this.growth[code];
        i += 1;
      }
    }
    this.newlines += newlines;
    this.textSize += bytes.length + growth;
    if (bytes.length > 0) this.lastByte = bytes[bytes.length - 1];
  }

  addSample(offset) {
    const need = this.sampleCount + 1;
    this.samples = grown(this.samples, need);
    this.treeBefore = grown(this.treeBefore, need);
    this.diagnosticsBefore = grown(this.diagnosticsBefore, need);
    this.samples[this.sampleCount] = offset;
    this.treeBefore[this.sampleCount] = this.treeLines;
    this.diagnosticsBefore[this.sampleCount] = this.diagnosticsLines;
    this.sampleCount += 1;
  }

  expandedSize(bytes) {
    let size = bytes.length;
    for (let at = bytes.indexOf(kHeader); at !== -1; at = bytes.indexOf(kHeader, at + 2)) size += this.growth[bytes[at + 1]];
    return size;
  }

  // The text that bytes (whole headers only) stand for.
  expand(bytes) {
    let at = bytes.indexOf(kHeader);
    if (at === -1) return bytes;
    const text = new Uint8Array(this.expandedSize(bytes));
    let from = 0, to = 0;
    for (; at !== -1; at = bytes.indexOf(kHeader, from)) {
      text.set(bytes.subarray(from, at), to);
      to += at - from;
      const header = this.headers[bytes[at + 1]];
      text.set(header, to);
      to += header.length;
      from = at + 2;
    }
    text.set(bytes.subarray(from), to);
    return text;
  }

  // Lines: each ends with a newline, but a last one without.
  get lines() { return this.newlines + (this.lastByte === kNewline ? 0 : 1); }

  // The chunk that holds offset (offset < size).
  chunkIndex(offset) { return lastAtMost(this.starts.length, (c) => this.starts[c], offset); }

  byteAt(offset) {
    const c = this.chunkIndex(offset);
    return this.chunks[c][offset - this.starts[c]];
  }

  // The offset of the first newline at or after offset, or size.
  newlineFrom(offset) {
    if (offset >= this.size) return this.size;
    for (let c = this.chunkIndex(offset); c < this.chunks.length; c += 1) {
      const at = this.chunks[c].indexOf(kNewline, Math.max(0, offset - this.starts[c]));
      if (at !== -1) return this.starts[c] + at;
    }
    return this.size;
  }

  lineStartOf(line) {
    let offset = this.samples[Math.floor(line / kSampleEvery)];
    for (let k = line % kSampleEvery; k > 0; k -= 1) offset = this.newlineFrom(offset) + 1;
    return offset;
  }

  bytes(from, to) {
    const c = this.chunkIndex(from);
    const chunk = this.chunks[c];
    if (to - this.starts[c] <= chunk.length) return chunk.subarray(from - this.starts[c], to - this.starts[c]);
    const joined = new Uint8Array(to - from);
    for (let at = from, i = c; at < to; i += 1) {
      const part = this.chunks[i].subarray(at - this.starts[i], Math.min(this.chunks[i].length, to - this.starts[i]));
      joined.set(part, at - from);
      at += part.length;
    }
    return joined;
  }

  line(line) {
    const start = this.lineStartOf(line);
    const end = this.newlineFrom(start);
    return { start, end };
  }
  text(start, end) { return decoder.decode(this.expand(this.bytes(start, end))); }
  // A master's header line (its header alone); a path line opens a new
  // file's tree.
  isMaster({ start, end }) {
    return end - start === 2 && this.byteAt(start) === kHeader && this.masters[this.byteAt(start + 1)];
  }
  // A report line begins with its mark, so only a path line with '['.
  isPath({ start, end }) { return end > start && this.byteAt(start) === kBracket; }

  // The code that begins the line at offset (a header's or a mark's), or -1.
  codeAt(offset) { return offset + 1 < this.size && this.byteAt(offset) === kHeader ? this.byteAt(offset + 1) : -1; }

  // The record that the line at offset carries, by its code: 'tree',
  // 'diagnostics', 'goes-on' (its previous line's record of diagnostics)
  // or 'none'.
  recordKindAt(offset) {
    const code = this.codeAt(offset);
    if (code === -1) return 'none';
    if (code === kReportLine || code === kUnknownLine) return 'diagnostics';
    return code === kUnknownGoesOn ? 'goes-on' : 'tree';
  }

  /**
   * What the line stands for, and the index of its record of places:
   * { kind: 'tree', record } for an element or a folded run, { kind:
   * 'diagnostics', record, unknown } for a report or an unknown element
   * (both its lines; unknown is true for those), or { kind: 'none' } for a
   * path line or an empty one.
   */
  recordOf(line) {
    const sample = Math.floor(line / kSampleEvery);
    let tree = this.treeBefore[sample];
    let diagnostics = this.diagnosticsBefore[sample];
    let offset = this.samples[sample];
    for (let at = sample * kSampleEvery; ; at += 1) {
      const kind = this.recordKindAt(offset);
      if (at === line) {
        if (kind === 'tree') return { kind, record: tree };
        if (kind === 'diagnostics') return { kind, record: diagnostics, unknown: this.codeAt(offset) === kUnknownLine };
        if (kind === 'goes-on') return { kind: 'diagnostics', record: diagnostics - 1, unknown: true };
        return { kind: 'none' };
      }
      if (kind === 'tree') tree += 1;
      if (kind === 'diagnostics') diagnostics += 1;
      offset = this.newlineFrom(offset) + 1;
    }
  }

  /** The line of the index-th record of kind ('tree' or 'diagnostics'), or -1. */
  lineOfRecord(kind, index) {
    const before = kind === 'tree' ? this.treeBefore : this.diagnosticsBefore;
    const sample = lastAtMost(this.sampleCount, (s) => before[s], index);
    let count = before[sample];
    let offset = this.samples[sample];
    for (let line = sample * kSampleEvery; offset < this.size; line += 1) {
      if (this.recordKindAt(offset) === kind) {
        if (count === index) return line;
        count += 1;
      }
      offset = this.newlineFrom(offset) + 1;
    }
    return -1;
  }

  // The first place at or after column of line where pattern stands in the
  // text, as { line, column }; null if none. The rest of that line is
  // searched as text, the lines after it in their compact form, a piece of
  // whole lines at a time, without expanding them.
  find(pattern, line, column) {
    const search = new Search(this, pattern);
    const first = this.line(line);
    const text = this.expand(this.bytes(first.start, first.end));
    const at = indexOfBytes(text, pattern, column);
    if (at !== -1) return { line, column: at };
    line += 1;
    for (let from = first.end + 1; from < this.size;) {
      const to = Math.min(this.size, this.newlineFrom(Math.min(this.size - 1, from + kSearchPiece)) + 1);
      const bytes = this.bytes(from, to);
      const found = search.in(bytes);
      if (found) {
        for (let i = 0; i < found.lineStart; i += 1) if (bytes[i] === kNewline) line += 1;
        return { line, column: found.column };
      }
      for (let i = 0; i < bytes.length; i += 1) if (bytes[i] === kNewline) line += 1;
      from = to;
    }
    return null;
  }

  // The empty line that closes the block of the master at line, or -1 when
  // it does not close before the next file's tree. One pass over the bytes:
  // a block can hold millions of lines.
  blockEnd(line) {
    let depth = 0, length = 0, first = 0, second = 0, start = this.lineStartOf(line);
    for (let c = this.chunkIndex(start), at = start - this.starts[c]; c < this.chunks.length; c += 1, at = 0) {
      const chunk = this.chunks[c];
      for (; at < chunk.length; at += 1) {
        const byte = chunk[at];
        if (byte !== kNewline) {
          if (length === 0) first = byte;
          else if (length === 1) second = byte;
          length += 1;
          continue;
        }
        if (length === 2 && first === kHeader && this.masters[second]) {
          depth += 1;
        } else if (depth > 0 && length === 0) {
          depth -= 1;
          if (depth === 0) return line;
        } else if (depth > 0 && first === kBracket) {
          return -1;  // the next file's path line
        }
        line += 1;
        length = 0;
      }
    }
    return -1;
  }

  // The whole text, as pieces of bytes.
  expandedChunks() { return this.chunks.map((chunk) => this.expand(chunk)); }
}

// A pattern sought in a dump's compact bytes. A header only ever begins a
// line, so the pattern stands in a line's text either within its header,
// across the header's end into the rest, or within the rest, which is plain
// text in the compact form too.
class Search {
  constructor(dump, pattern) {
    this.dump = dump;
    this.pattern = pattern;
    // By code: the column of the pattern within the header, or -1; and the
    // lengths k of the header's ends that are the pattern's first k bytes.
    this.within = new Int32Array(256).fill(-1);
    this.ends = [];
    this.codes = [];
    dump.headers.forEach((header, code) => {
      if (!header) return;
      this.within[code] = indexOfBytes(header, pattern, 0);
      this.ends[code] = [];
      for (let k = Math.min(pattern.length - 1, header.length); k >= 1; k -= 1) {
        if (indexOfBytes(header.subarray(header.length - k), pattern.subarray(0, k), 0) === 0) this.ends[code].push(k);
      }
      if (this.within[code] >= 0 || this.ends[code].length > 0) this.codes.push(code);
    });
  }

  // The first place in bytes (whole lines) where the pattern stands, as the
  // start of its line in bytes and its column in the line's text; null if none.
  in(bytes) {
    let best = null;
    // In plain text: anywhere but at a header's code byte.
    let at = indexOfBytes(bytes, this.pattern, 0);
    while (at > 0 && bytes[at - 1] === kHeader) at = indexOfBytes(bytes, this.pattern, at + 1);
    if (at !== -1) {
      const lineStart = bytes.lastIndexOf(kNewline, at) + 1;
      const grown = bytes[lineStart] === kHeader ? this.dump.growth[bytes[lineStart + 1]] : 0;
      best = { lineStart, column: at - lineStart + grown };
    }
    // In or after a header: at the start of a line, before any plain match
    // in the same line.
    for (const code of this.codes) {
      for (let c = bytes.indexOf(code, 1); c !== -1 && (!best || c - 1 <= best.lineStart); c = bytes.indexOf(code, c + 1)) {
        if (bytes[c - 1] !== kHeader) continue;
        const column = this.header(code, bytes, c + 1);
        if (column >= 0) {
          best = { lineStart: c - 1, column };
          break;
        }
      }
    }
    return best;
  }

  // The column where the pattern begins in a line whose header has code and
  // whose rest begins at bytes[rest]; -1 if it does not begin in the header.
  header(code, bytes, rest) {
    if (this.within[code] >= 0) return this.within[code];
    for (const k of this.ends[code]) {
      let i = k;
      while (i < this.pattern.length && bytes[rest + i - k] === this.pattern[i]) i += 1;
      if (i === this.pattern.length) return this.dump.headers[code].length - k;
    }
    return -1;
  }
}

// The first index at or after from where pattern stands in bytes, or -1.
export function indexOfBytes(bytes, pattern, from) {
  for (let at = bytes.indexOf(pattern[0], from); at !== -1; at = bytes.indexOf(pattern[0], at + 1)) {
    let i = 1;
    while (i < pattern.length && bytes[at + i] === pattern[i]) i += 1;
    if (i === pattern.length) return at;
  }
  return -1;
}

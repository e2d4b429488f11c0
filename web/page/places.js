// Where the lines of the dump stand in the files: the records that the
// worker sends beside the dump (web/tarvok_page_places.h), kept as they
// came, in pieces, with a checkpoint every 64 records: a few bytes a line.
// A line's record is found by its place among the lines that have one.
import { grown, lastAtMost } from './arrays.js';
import { kDiagnostics, kMarks, kRegions, kResumed, kTree } from './codes.js';

const kCheckEvery = 64;

// Reads LEB128 varints and zigzag numbers from a piece.
class Reader {
  constructor(bytes, at = 0) {
    this.bytes = bytes;
    this.at = at;
  }
  get done() { return this.at >= this.bytes.length; }
  number() {
    let value = 0;
    for (let scale = 1; ; scale *= 128) {
      const byte = this.bytes[this.at++];
      value += (byte & 0x7f) * scale;
      if (byte < 0x80) return value;
    }
  }
  signed() { return unzigzag(this.number()); }
}

const unzigzag = (n) => (n % 2 === 1 ? -(n + 1) / 2 : n / 2);

// One stream of line records, each an offset given as a delta from the
// last (from 0 at each file's start); in the tree stream, a run also has
// its extent.
class Records {
  constructor(tree) {
    this.tree = tree;
    this.pieces = [];
    this.count = 0;
    this.previous = 0;
    // Checkpoints: the record's index, its piece, its byte, the offset
    // before it.
    this.checks = { index: new Float64Array(256), piece: new Float64Array(256), at: new Float64Array(256),
      previous: new Float64Array(256), count: 0 };
    this.fileStart = { count: 0, pieces: 0, checks: 0 };
  }

  beginFile() {
    this.previous = 0;
    this.fileStart = { count: this.count, pieces: this.pieces.length, checks: this.checks.count };
  }

  // Drops the records of the file under way (its tree was not printed).
  dropFile() {
    this.count = this.fileStart.count;
    this.pieces.length = this.fileStart.pieces;
    this.checks.count = this.fileStart.checks;
  }

  append(bytes) {
    this.pieces.push(bytes);
    const reader = new Reader(bytes);
    const checks = this.checks;
    while (!reader.done) {
      if (this.count % kCheckEvery === 0 || this.count === this.fileStart.count) {
        const n = checks.count;
        checks.index = grown(checks.index, n + 1);
        checks.piece = grown(checks.piece, n + 1);
        checks.at = grown(checks.at, n + 1);
        checks.previous = grown(checks.previous, n + 1);
        checks.index[n] = this.count;
        checks.piece[n] = this.pieces.length - 1;
        checks.at[n] = reader.at;
        checks.previous[n] = this.previous;
        checks.count += 1;
      }
      this.previous = this.nextOffset(reader, this.previous);
      this.count += 1;
    }
  }

  // The next record's offset; a run's extent is left in this.extent (else
  // undefined). No object for each of millions of records.
  nextOffset(reader, previous) {
    this.extent = undefined;
    if (!this.tree) return previous + reader.signed();
    const first = reader.number();
    if (first % 2 === 0) return previous + unzigzag(first / 2);
    this.extent = reader.number();
    return previous + unzigzag((first - 1) / 2);
  }

  /** The index-th record: { offset, extent } (extent for a run only). */
  at(index) {
    const checks = this.checks;
    const lo = lastAtMost(checks.count, (c) => checks.index[c], index);
    let piece = checks.piece[lo];
    let reader = new Reader(this.pieces[piece], checks.at[lo]);
    let previous = checks.previous[lo];
    for (let i = checks.index[lo]; i < index; i += 1) {
      if (reader.done) reader = new Reader(this.pieces[++piece]);
      previous = this.nextOffset(reader, previous);
    }
    if (reader.done) reader = new Reader(this.pieces[++piece]);
    const offset = this.nextOffset(reader, previous);
    return this.extent === undefined ? { offset } : { offset, extent: this.extent };
  }
}

/**
 * The places of one file: its map's regions and marks, kept as the bytes
 * that came (a few bytes each: a file may hold millions) and read again
 * each time the map is drawn.
 */
class FilePlaces {
  constructor(file, index) {
    this.file = file;
    this.index = index;
    this.regionPieces = [];
    this.markPieces = [];
    this.treeDropped = false;  // its tree was not printed: no region, no resumption has a line
    this.firstLine = 0;
    this.findings = null;  // what tarvok-check says of the file, once its dump is done
    this.verified = false;  // its CRC-32s were verified
  }

  /** Calls visit(code, lane, start, end, record) for each region, in the order they ended. */
  forEachRegion(visit) {
    let start = 0;
    for (const piece of this.regionPieces) {
      const reader = new Reader(piece);
      while (!reader.done) {
        const code = piece[reader.at++];
        const lane = piece[reader.at++];
        start += reader.signed();
        const extent = reader.number();
        visit(code, lane, start, start + extent, reader.number());
      }
    }
  }

  /**
   * Calls visit(kind, offset, record, finding) for each mark, in the order
   * met; finding is the code of the kind of finding that its damage makes
   * (the engine's names, by code: headers' kinds), 0 for none.
   */
  forEachMark(visit) {
    let offset = 0;
    for (const piece of this.markPieces) {
      const reader = new Reader(piece);
      while (!reader.done) {
        const kind = piece[reader.at++];
        const finding = piece[reader.at++];
        offset += reader.signed();
        const record = reader.number();
        if (kind !== kResumed || !this.treeDropped) visit(kind, offset, record, finding);
      }
    }
  }
}

export class Places {
  constructor() {
    this.diagnostics = new Records(false);
    this.tree = new Records(true);
    this.files = [];
  }

  // A file's part of the dump begins at line.
  beginFile(file, index, line) {
    this.diagnostics.beginFile();
    this.tree.beginFile();
    const places = new FilePlaces(file, index);
    places.firstLine = line;
    places.firstTree = this.tree.count;
    places.firstDiagnostics = this.diagnostics.count;
    this.files.push(places);
  }

  // The file's tree was not printed (memory ran out): its tree's records go.
  dropTree() {
    this.tree.dropFile();
    const places = this.files[this.files.length - 1];
    places.regionPieces = [];
    places.treeDropped = true;
  }

  append(kind, bytes) {
    const places = this.files[this.files.length - 1];
    if (kind === kDiagnostics) this.diagnostics.append(bytes);
    else if (kind === kTree) this.tree.append(bytes);
    else if (kind === kRegions) places.regionPieces.push(bytes);
    else if (kind === kMarks) places.markPieces.push(bytes);
  }

  /** The places of the file at index among those picked, or null. */
  fileAt(index) {
    for (let f = this.files.length - 1; f >= 0; f -= 1) if (this.files[f].index === index) return this.files[f];
    return null;
  }

  /**
   * The index, among file's tree records, of the last record at or before
   * offset (its line is the element that holds offset, or the nearest
   * before it); -1 when there is none.
   */
  treeRecordBefore(file, offset) {
    const first = file.firstTree;
    const next = this.files[this.files.indexOf(file) + 1];
    const count = (next ? next.firstTree : this.tree.count) - first;
    if (count <= 0 || this.tree.at(first).offset > offset) return -1;
    return lastAtMost(count, (r) => this.tree.at(first + r).offset, offset);
  }

  /** The file whose part of the dump holds line. */
  fileOfLine(line) {
    if (this.files.length === 0) return null;
    return this.files[lastAtMost(this.files.length, (f) => this.files[f].firstLine, line)];
  }

  /**
   * Where line stands: { file, kind, unknown, offset, extent } for a line
   * with a record (kind 'tree' or 'diagnostics'; unknown: the line is an
   * unknown element's), or null.
   */
  placeOfLine(dump, line) {
    const record = dump.recordOf(line);
    if (record.kind === 'none') return null;
    const records = record.kind === 'tree' ? this.tree : this.diagnostics;
    if (record.record >= records.count) return null;
    return { file: this.fileOfLine(line), kind: record.kind, unknown: record.unknown === true, ...records.at(record.record) };
  }
}

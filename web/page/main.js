// The page: starts a dump in a worker (the npm package's worker, whose
// protocol, js/worker-core.js, the page speaks: one file after another) and
// takes it in pieces as the worker prints it, with the records of where its
// lines lie in the files. The dump is kept compact
// (page/dump.js); the view holds only the lines on screen; Copy and
// Download give the exact bytes that the program prints. A map shows the
// file whose part of the dump is in view; the detail pane, the selected
// line's place and bytes.
import { Dump, decoder, encoder } from './dump.js';
import { Places } from './places.js';
import { View } from './view.js';
import { FileMap } from './map.js';
import { Detail } from './detail.js';
import { FindingsPanel } from './findings.js';
import { WorkerJob } from './job.js';
import { outputSession, writtenCopy } from '../../js/output.js';

const byId = (id) => document.getElementById(id);
const workerUrl = URL.createObjectURL(new Blob([byId('worker-source').textContent], { type: 'text/javascript' }));
const memoryLimit = Number(document.body.dataset.memoryLimit);
const engine = WebAssembly.compile(Uint8Array.from(atob(byId('engine-wasm').textContent), (c) => c.charCodeAt(0)));
const kClipboardLimit = 64 << 20;  // bytes; larger dumps are for Download
const kMapEvery = 500;             // ms between redrawings of the map while a dump runs
const kVerifyUpTo = 256 * 1024 * 1024;  // bytes of a file whose CRC-32s the dump verifies

let job = null;    // the dump's WorkerJob while it runs
let spare = null;  // a worker made ahead for the next pick
let dump = null;   // the Dump shown
let places = new Places();
let names = [];    // element names by code
// While a dump runs: { files, total, read, started, frame, mapDrawn, index
// (of the file being read), before (bytes of the files done), elements,
// ranOut (names), readError, carry (a header's first byte kept) }.
let run = null;

const view = new View(byId('view'), (line) => showDetail(line));
const fileMap = new FileMap(byId('places'), (kind, record) => pickRecord(kind, record), (offset) => pickOffset(offset));
const detail = new Detail(byId('detail'));
const findingsPanel = new FindingsPanel(byId('findings'), (offset) => pickOffset(offset), () => verifyShown(), () => fixShown());
let verifier = null;  // { job, file } while the CRC-32s of a file shown are verified
let searchFrom = { line: 0, column: 0 };
view.onRender = () => showMapOfView();

function setState(state) { document.body.dataset.state = state; }
function setStatus(text) { byId('status').textContent = text; }

function formatBytes(n) {
  const units = ['bytes', 'KB', 'MB', 'GB', 'TB'];
  let unit = 0;
  while (n >= 1000 && unit < units.length - 1) { n /= 1000; unit += 1; }
  return (unit === 0 ? n : n.toFixed(1)) + ' ' + units[unit];
}
const count = (n) => n.toLocaleString('en');

function describeFiles() {
  return run.files.length + (run.files.length === 1 ? ' file, ' : ' files, ') + formatBytes(run.total);
}

function newWorker() { return new Worker(workerUrl); }

async function start(fileList) {
  const files = Array.from(fileList);
  if (files.length === 0) return;
  stop();  // a new pick cancels the dump under way, and a verification
  if (verifier) {
    verifier.job.end();
    verifier = null;
    findingsPanel.verifying = false;
  }
  const total = files.reduce((sum, file) => sum + file.size, 0);
  run = { files, total, read: 0, started: performance.now(), frame: 0, mapDrawn: 0, index: -1, before: 0, elements: 0,
    ranOut: [], readError: null, carry: false };
  show(new Dump([]), []);
  setState('running');
  const progress = byId('progress');
  progress.hidden = false;
  progress.max = Math.max(total, 1);
  progress.value = 0;
  setStatus('Reading ' + describeFiles() + '\u2026');
  const current = new WorkerJob(spare || newWorker(), {
    watch: true,
    onMessage: receive,
    onFail: ({ error, silent }) => {
      if (error !== undefined) fail('the reader failed: ' + (error || 'an error in the worker'), /memory/i.test(error));
      else if (silent) fail('the reader stopped without a word (the browser may have ended it for lack of memory)', true);
      else fail('a message from the reader could not be read', false);
    },
  });
  spare = null;
  job = current;
  current.post({ type: 'describe', module: await engine });
}

// Asks the worker for the next file's dump, with its places and findings;
// false when all are done.
function dumpNext() {
  run.index += 1;
  const file = run.files[run.index];
  if (!file) return false;
  places.beginFile(file, run.index, dump.lines);
  run.carry = false;
  // CRC-32s are verified in the same pass up to kVerifyUpTo: every byte is
  // read then, where a larger file's blocks are passed over.
  const current = job;
  engine.then((module) => current.post({ type: 'dump', module, input: { kind: 'blob', blob: file }, name: file.name,
    memoryLimit, compact: true, places: true, findings: true, verifyCrc: file.size <= kVerifyUpTo, progress: true }));
  return true;
}

// A piece of the dump; a piece that ends with a header's first byte (0)
// keeps it for the next, so that a header's two bytes are never split.
function takePiece(bytes) {
  const keep = bytes[bytes.length - 1] === 0 ? 1 : 0;
  const start = run.carry ? 1 : 0;
  const piece = new Uint8Array(start + bytes.length - keep);
  piece.set(bytes.subarray(0, bytes.length - keep), start);
  run.carry = keep === 1;
  dump.append(piece);
}

function stop() {
  if (job) job.end();
  job = null;
}

function readingStatus() {
  return 'Reading ' + describeFiles() + ': ' + Math.floor(100 * run.read / Math.max(run.total, 1)) + ' %' +
    (dump.size > 0 ? ', ' + formatBytes(dump.textSize) + ' of dump' : '') + '\u2026';
}

function receive(message) {
  try {
    if (message.type === 'described') {
      fileMap.findingKinds = message.kinds;
      findingsPanel.fixes = new Set(message.fixes);
      show(new Dump(message.headers), message.headers.map((header) => header?.trim().replace(/\(.*$/, '')));
      dumpNext();
    } else if (message.type === 'piece') {
      takePiece(message.bytes);
      scheduleLayout();
      setStatus(readingStatus());
    } else if (message.type === 'places') {
      places.append(message.kind, message.bytes);
      if (performance.now() - run.mapDrawn > kMapEvery) redrawMap();
    } else if (message.type === 'findings') {
      takeFindings(message.text);
    } else if (message.type === 'progress') {
      showProgress(run.before + message.read);
    } else if (message.type === 'done') {
      fileDone(message);
    } else if (message.type === 'unreadable') {
      fail(`cannot read ${run.files[run.index].name}: ${message.message}`, false);
    } else if (message.type === 'failed') {
      fail(message.message, message.memory);
    }
  } catch (error) {
    // The page itself ran out of room for the dump.
    fail(String(error && error.message ? error.message : error), error instanceof RangeError);
  }
}

function takeFindings(text) {
  const file = places.fileAt(run.index);
  if (!file) return;
  file.findings = parseFindings(text);
  file.verified = run.files[run.index].size <= kVerifyUpTo;
  if (file === fileMap.shown) {
    findingsPanel.show(file);
    fileMap.draw();
  }
}

function showProgress(read) {
  run.read = read;
  byId('progress').value = read;
  setStatus(readingStatus());
}

// A file's dump has ended: the next one, or the end of the run.
function fileDone(message) {
  const file = run.files[run.index];
  if (message.readError) run.readError ??= { name: file.name, message: message.readError };
  if (message.memoryRanOut) {
    places.dropTree();
    run.ranOut.push(file.name);
  } else {
    run.elements += message.count;
  }
  redrawMap();
  run.before += file.size;
  showProgress(run.before);
  if (dumpNext()) return;
  if (run.readError) {
    fail(`cannot read ${run.readError.name}: ${run.readError.message}`, false);
  } else if (run.ranOut.length > 0) {
    fail('reading ' + run.ranOut.join(', ') + ' needs more than the browser gives this page, so its tree is not ' +
      'shown (the tarvok program has no such limit)', true);
  } else {
    const elements = run.elements;
    const milliseconds = performance.now() - run.started;
    finish();
    setStatus(describeFiles() + ', ' + count(elements) + ' elements, ' +
      (dump.lines === 0 ? 'nothing to show (no file held an EBML element), ' : count(dump.lines) + ' lines, ') +
      formatBytes(dump.textSize) + ' of dump, ' + count(Math.round(milliseconds)) + ' ms');
    setState('done');
  }
}

function finish() {
  stop();
  if (!spare) spare = newWorker();
  byId('progress').value = byId('progress').max;
  view.layout();
  redrawMap();
  for (const id of ['search', 'copy', 'download']) byId(id).disabled = dump.size === 0;
}

function fail(text, memory) {
  finish();
  setStatus((memory ? 'Memory ran out: ' : 'The dump failed: ') + text.replace(/\.+$/, '') + '.' +
    (dump.size > 0 ? ' Shown: the ' + count(dump.lines) + ' lines printed before.' : ''));
  setState('error');
}

function show(next, nextNames) {
  dump = next;
  names = nextNames;
  places = new Places();
  searchFrom = { line: 0, column: 0 };
  for (const id of ['search', 'copy', 'download']) byId(id).disabled = true;
  fileMap.show(null);
  findingsPanel.show(null);
  detail.clear('');
  view.show(dump);
}

function scheduleLayout() {
  if (run.frame) return;
  run.frame = requestAnimationFrame(() => { run.frame = 0; view.layout(); });
}

// The map of the file whose part of the dump is in view: the selected
// line's, else the top line's.
function showMapOfView() {
  if (!dump || places.files.length === 0) return;
  const file = places.fileOfLine(view.selected >= 0 ? view.selected : view.topLine());
  if (file !== fileMap.shown) {
    fileMap.show(file, names);
    findingsPanel.show(file);
  }
}

function redrawMap() {
  if (run) run.mapDrawn = performance.now();
  if (fileMap.shown) fileMap.draw();
  else showMapOfView();
}

// A click on the map: the line of the file's record of kind, selected.
function pickRecord(kind, record) {
  const file = fileMap.shown;
  const first = kind === 'tree' ? file.firstTree : file.firstDiagnostics;
  const line = dump.lineOfRecord(kind, first + record);
  if (line >= 0) view.select(line);
}

// The name of a file's fixed copy: .fixed before its extension.
function fixedName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)}.fixed${name.slice(dot)}` : `${name}.fixed`;
}

// Saves a fixed copy of the file shown: the engine plans the fix in a worker
// of its own, reading the file's heads. Where the browser offers the page a
// file of its own (output.js), the engine writes the copy there as it
// reads; else the copy is a Blob of slices of the File and the new bytes,
// so nothing is read whole, whatever its size.
async function fixShown(toFile = true) {
  const file = fileMap.shown;
  if (!file || job || verifier) return;
  setState('running');
  setStatus(`Fixing ${file.file.name}\u2026`);
  const finish = (text, state) => {
    fixing.end();
    setStatus(text);
    setState(state);
  };
  const failed = (words) => finish(`Fixing ${file.file.name} failed: ${words}`, 'error');
  // It reads the heads without a word of progress: no watch for silence.
  const fixing = new WorkerJob(newWorker(), {
    watch: false,
    onFail: ({ error }) => failed(error || (error === undefined ? 'a message from its worker could not be read' : 'its worker stopped')),
    onMessage: (data) => receiveFix(data),
  });
  const name = file.file.name;
  const pieces = [];
  let output = null;
  const receiveFix = (data) => {
    if (data.type === 'piece') return pieces.push(data.bytes);
    if (data.type === 'output') return (output = data.file);
    if (data.type === 'unreadable') return failed(`cannot read ${name}: ${data.message}`);
    if (data.type === 'failed') return failed(data.message);
    if (data.type !== 'done') return;
    if (data.readError) return failed(`cannot read ${name}: ${data.readError}`);
    // The Clusters went into the file as they ended and the rest could not
    // follow, or the file could not be closed (a write failed): the fix runs
    // again without a file.
    const lines = new TextDecoder().decode(concat(pieces)).split('\n').filter((line) => line !== '')
      .map((line) => JSON.parse(line));
    const written = writtenCopy(lines, output);
    if (toFile && (data.readAgain || written === null)) {
      fixing.end();
      return fixShown(false);
    }
    if (data.memoryRanOut) return failed(`fixing ${name} needs more memory than the browser gives this page`);
    if (data.notEbml) return failed(`${name} is not EBML (no Segment found): nothing to fix`);
    if (data.nothingToSave) return failed(`${name}: ${data.nothingToSave}: nothing to fix`);
    const [head, ...plan] = lines;
    const parts = written ? [output] : plan.map((piece) => (piece.bytes !== undefined
      ? Uint8Array.from(atob(piece.bytes), (c) => c.charCodeAt(0))
      : file.file.slice(piece.copy[0], piece.copy[0] + piece.copy[1])));
    const blob = new Blob(parts, { type: file.file.type || 'video/webm' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = fixedName(file.file.name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    findingsPanel.fixed = { places: file, changes: head.changes, lost: head.lost };
    findingsPanel.show(file);
    finish(`A fixed copy of ${file.file.name} is offered as ${link.download}.`, 'done');
  };
  fixing.post({ type: 'fix', module: await engine, input: { kind: 'blob', blob: file.file }, name, memoryLimit,
    output: toFile ? await outputSession() : null });
}

// Verifies the CRC-32s of the file shown (one over 256 MiB, which its dump
// did not verify) in a worker of its own, with progress; a second click
// cancels it. The page stays responsive: only the worker reads.
async function verifyShown() {
  if (verifier) return endVerify('Verifying the CRC-32s was cancelled.', 'done');
  const file = fileMap.shown;
  // While a dump runs its worker reads; the button waits for it to end.
  if (!file || file.verified || job) return;
  const progress = byId('progress');
  const failed = (words) => endVerify(`Verifying the CRC-32s failed: ${words}`, 'error');
  // A worker that dies (its script fails, or memory runs out) or falls
  // silent says no more: the verification ends in error rather than run on.
  const verifying = new WorkerJob(newWorker(), {
    watch: true,
    onFail: ({ error, silent }) => {
      if (error !== undefined) failed(error || 'its reader stopped');
      else if (silent) failed('its reader stopped without a word (the browser may have ended it for lack of memory)');
      else failed('a message from its reader could not be read');
    },
    onMessage: (data) => {
      const name = file.file.name;
      if (data.type === 'progress') {
        progress.value = data.read;
        setStatus(`Verifying the CRC-32s of ${name}: ${Math.floor(100 * data.read / progress.max)} %\u2026`);
      } else if (data.type === 'piece') {
        pieces.push(data.bytes);
      } else if (data.type === 'done') {
        if (data.readError) return failed(`cannot read ${name}: ${data.readError}`);
        if (data.memoryRanOut) return failed(`verifying ${name} needs more memory than the browser gives this page`);
        file.findings = parseFindings(new TextDecoder().decode(concat(pieces)));
        file.verified = true;
        endVerify(`The CRC-32s of ${name} are verified.`, 'done');
      } else if (data.type === 'unreadable') {
        failed(`cannot read ${name}: ${data.message}`);
      } else if (data.type === 'failed') {
        failed(data.message);
      }
      return undefined;
    },
  });
  const pieces = [];
  verifier = { job: verifying, file };
  findingsPanel.verifying = true;
  findingsPanel.show(file);
  setState('running');
  progress.hidden = false;
  progress.max = Math.max(file.file.size, 1);
  progress.value = 0;
  setStatus(`Verifying the CRC-32s of ${file.file.name}\u2026`);
  verifying.post({ type: 'check', module: await engine, input: { kind: 'blob', blob: file.file }, name: file.file.name,
    memoryLimit, crc: true, progress: true });
}

function endVerify(text, state) {
  verifier.job.end();
  const { file } = verifier;
  verifier = null;
  findingsPanel.verifying = false;
  byId('progress').value = byId('progress').max;
  if (file === fileMap.shown) {
    findingsPanel.show(file);
    fileMap.draw();
  }
  setStatus(text);
  setState(state);
}

// The pieces as one array of bytes.
function concat(pieces) {
  const bytes = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

const parseFindings = (text) => text.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));

// A click on a finding: the line of the element at its offset, or the
// nearest line before it, selected.
function pickOffset(offset) {
  const file = fileMap.shown;
  if (!file) return;
  const record = places.treeRecordBefore(file, offset);
  if (record >= 0) pickRecord('tree', record);
}

function showDetail(line) {
  const span = dump.line(line);
  detail.show(dump.text(span.start, span.end), places.placeOfLine(dump, line)).catch((error) => {
    detail.clear('Could not read the file: ' + error.message);
  });
  showMapOfView();
}

// Finds the next occurrence after the last one, unfolds what hides it and
// scrolls it into view.
function findNext(query) {
  if (!dump || query === '') return;
  const pattern = encoder.encode(query);
  const place = dump.find(pattern, searchFrom.line, searchFrom.column) || dump.find(pattern, 0, 0);
  if (!place) { setStatus('Not found: ' + query); return; }
  searchFrom = { line: place.line, column: place.column + 1 };
  view.setFound(place.line);
}

function copy() {
  if (dump.textSize > kClipboardLimit) {
    setStatus('The dump is ' + formatBytes(dump.textSize) + ', too large for the clipboard (at most ' +
      formatBytes(kClipboardLimit) + '): Download saves it.');
    return;
  }
  const text = dump.expandedChunks().map((piece) => decoder.decode(piece, { stream: true })).join('') + decoder.decode();
  navigator.clipboard.writeText(text).then(
    () => setStatus('Copied ' + formatBytes(dump.textSize) + '.'),
    (error) => setStatus('Could not copy: ' + error.message));
}

// The text one chunk at a time: a Blob keeps each piece as it comes, so
// that no more than one chunk's text is in memory besides it.
function download() {
  let blob = new Blob([], { type: 'text/plain' });
  for (const chunk of dump.chunks) blob = new Blob([blob, dump.expand(chunk)], { type: 'text/plain' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'tarvok.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

byId('files').addEventListener('change', (event) => {
  start(event.target.files);
  event.target.value = '';  // so that picking the same files again reads them again
});
byId('search').addEventListener('keydown', (event) => { if (event.key === 'Enter') findNext(event.target.value); });
byId('search').addEventListener('input', () => { searchFrom = { line: 0, column: 0 }; });
byId('copy').addEventListener('click', copy);
byId('download').addEventListener('click', download);
document.addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  start(event.dataTransfer.files);
});
show(new Dump([]), []);
spare = newWorker();

// Drives tarvok.html in Debian's headless Chromium: loads it from disk, feeds
// files through #files, saves the dump with #download and compares it byte
// for byte with the program's output for the same files; checks the
// progress bar, the view, and the error state when memory runs out (with
// tarvok-64mb.html beside the page) or a file cannot be read. Fails on any
// network request the page makes.
//
//   node browser-test.mjs PAGE TARVOK DATA_DIR HOSTILE_DIR
//   node browser-test.mjs --bench PAGE TARVOK FILE...   (times the page against the program)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const bench = process.argv[2] === '--bench';
const [pagePath, program, ...rest] = process.argv.slice(bench ? 3 : 2);
const tarvok = path.resolve(program);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvok-web-'));
const downloads = path.join(scratch, 'downloads');
fs.mkdirSync(downloads);

// The program's dump of files, run where they lie so that it names them by
// their file names, as the page does. With toFile, written to a file (as a
// user keeps a dump), and only the seconds it took are returned.
function programDump(files, toFile = false) {
  const options = { cwd: path.dirname(files[0]), maxBuffer: 1 << 30 };
  const names = files.map((file) => path.basename(file));
  if (!toFile) return execFileSync(tarvok, names, options);
  const out = fs.openSync(path.join(scratch, 'program.txt'), 'w');
  const started = process.hrtime.bigint();
  execFileSync(tarvok, names, { ...options, stdio: ['ignore', out, 'inherit'] });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  fs.closeSync(out);
  return seconds;
}

const bigEndian8 = (value) => {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64BE(BigInt(value));
  return bytes;
};
const size8 = (value) => Buffer.concat([Buffer.from([0x01]), bigEndian8(value).subarray(1)]);
const unknownSize = Buffer.from([0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff]);
const ebml = Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0x84, 0x42, 0x82, 0x81, 0x78]);

// A sparse file over 4 GiB: a SimpleBlock of 5 GiB (a hole), then a Cluster
// and Cues whose values need more than 32 bits.
function makeLargeFile(file) {
  const uint8 = (id, value) => Buffer.concat([Buffer.from([id, 0x88]), bigEndian8(value)]);
  const block = 5 * 2 ** 30;
  const firstCluster = Buffer.concat([Buffer.from([0xe7, 0x81, 0x00, 0xa3]), size8(block)]);
  const second = Buffer.concat([Buffer.from([0x1f, 0x43, 0xb6, 0x75, 0x8e]), uint8(0xe7, 5e9), Buffer.from([0xa3, 0x82, 0x81, 0x00])]);
  const segmentSize = 12 + firstCluster.length + block + second.length;
  const head = Buffer.concat([ebml, Buffer.from([0x18, 0x53, 0x80, 0x67]), size8(segmentSize),
    Buffer.from([0x1f, 0x43, 0xb6, 0x75]), size8(firstCluster.length + block), firstCluster]);
  fs.writeFileSync(file, head);
  fs.truncateSync(file, head.length + block);
  fs.appendFileSync(file, second);
  return file;
}

// groups empty BlockGroups in one Cluster: a file that prints two lines an
// element.
function makeGroups(file, groups) {
  const cluster = Buffer.concat([Buffer.from([0x1f, 0x43, 0xb6, 0x75]), size8(2 * groups)]);
  fs.writeFileSync(file, Buffer.concat([ebml, cluster, Buffer.alloc(2 * groups, Buffer.from([0xa0, 0x80]))]));
  return file;
}

// A sparse film of blocks of 1 MiB (holes) in a Cluster of unknown size: a
// read of many seeks, each a round trip to the browser.
function makeFilm(file, blocks) {
  const head = Buffer.concat([ebml, Buffer.from([0x18, 0x53, 0x80, 0x67]), unknownSize, Buffer.from([0x1f, 0x43, 0xb6, 0x75]), unknownSize]);
  const descriptor = fs.openSync(file, 'w');
  let at = fs.writeSync(descriptor, head);
  for (let i = 0; i < blocks; i += 1) {
    at += fs.writeSync(descriptor, Buffer.concat([Buffer.from([0xa3]), size8(1 << 20)]), 0, 9, at);
    at += 1 << 20;
  }
  fs.closeSync(descriptor);
  fs.truncateSync(file, at);
  return file;
}

// Peak resident memory (VmHWM) of Chromium's renderer processes, in MB.
function rendererPeakMb() {
  let peak = 0;
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmdline.includes('--type=renderer')) continue;
      const hwm = /VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (hwm) peak = Math.max(peak, Number(hwm[1]) / 1024);
    } catch { /* the process ended */ }
  }
  return peak;
}

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', `--user-data-dir=${path.join(scratch, 'profile')}`],
});
const page = await browser.newPage();
await page.setViewport({ width: 1200, height: 800 });
const pageUrl = 'file://' + path.resolve(pagePath);
const requests = [];
page.on('request', (request) => {
  const url = request.url();
  if (!url.startsWith('file://') && !url.startsWith('blob:') && !url.startsWith('data:')) requests.push(url);
});
const errors = [];
page.on('pageerror', (error) => errors.push(String(error)));
const session = await page.createCDPSession();
await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
await page.goto(pageUrl);

// Feeds files to the page and waits until it is no longer running; returns
// the state, the seconds and the status line. watch(page) runs meanwhile.
async function pick(files, watch = null) {
  await page.evaluate(() => { document.body.dataset.state = 'idle'; });
  const started = Date.now();
  await (await page.$('#files')).uploadFile(...files);
  const watching = watch ? watch() : null;
  await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 600000, polling: 20 });
  const seconds = (Date.now() - started) / 1000;
  if (watching) await watching;
  return {
    state: await page.evaluate(() => document.body.dataset.state),
    seconds,
    status: await page.$eval('#status', (element) => element.textContent),
  };
}

// Saves the dump shown with #download and returns its bytes.
async function download() {
  const saved = path.join(downloads, 'tarvok.txt');
  fs.rmSync(saved, { force: true });
  await page.click('#download');
  const deadline = Date.now() + 60000;
  while (!fs.existsSync(saved) || fs.readdirSync(downloads).some((name) => name.endsWith('.crdownload'))) {
    if (Date.now() > deadline) throw new Error('no download of tarvok.txt');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const bytes = fs.readFileSync(saved);
  fs.rmSync(saved);
  return bytes;
}

let passed = 0;
let failed = 0;
function check(ok, name, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  if (ok) passed += 1;
  else failed += 1;
}

// The page's dump of files must be the program's, in the done state.
async function samePage(name, files) {
  const { state, seconds, status } = await pick(files);
  const bytes = await download();
  const expected = programDump(files);
  const same = state === 'done' && bytes.equals(expected);
  check(same, name, `${files.length} file(s), ${bytes.length} bytes, ${seconds.toFixed(2)} s`);
  if (!same) {
    fs.writeFileSync(path.join(os.tmpdir(), 'tarvok-page.txt'), bytes);
    fs.writeFileSync(path.join(os.tmpdir(), 'tarvok-program.txt'), expected);
    console.log(`     state ${state}, status: ${status}; the two dumps are in ${os.tmpdir()}/tarvok-page.txt and tarvok-program.txt`);
  }
}

// Searches the dump shown for each query, four times each, and checks each
// find against the places where the query stands in the program's dump.
async function checkSearch(files, queries) {
  const lines = programDump(files).toString('utf8').split('\n');
  for (const query of queries) {
    const places = [];
    lines.forEach((text, line) => {
      for (let at = text.indexOf(query); at !== -1; at = text.indexOf(query, at + 1)) places.push(line);
    });
    await page.click('#search', { clickCount: 3 });
    await page.type('#search', query);
    const found = [];
    for (let i = 0; i < 4; i += 1) {
      await page.keyboard.press('Enter');
      found.push(await page.$eval('#lines .found', (div) => [Number(div.dataset.line), div.textContent]).catch(() => [-1, '']));
    }
    const expected = places.slice(0, 4);
    const ok = found.every(([line, text], i) => line === expected[i] && text.includes(query));
    check(ok, `search for "${query}"`, `lines ${found.map(([line]) => line).join(', ')} (expected ${expected.join(', ')})`);
  }
}

// Folds the block of the first master line that ends with header and checks
// that the next line shown is the one after the empty line that closes it.
async function checkFold(files, header) {
  const lines = programDump(files).toString('utf8').split('\n');
  const master = lines.findIndex((text) => text.endsWith(header));
  let depth = 0;
  let end = master;
  for (; end < lines.length; end += 1) {
    if (lines[end].length > 11 && lines[end].endsWith('(  master):')) depth += 1;
    else if (lines[end] === '' && --depth === 0) break;
  }
  await page.evaluate((line) => {
    const view = document.getElementById('view');
    view.scrollTop = line * 18;
    view.dispatchEvent(new Event('scroll'));
  }, master);
  await page.evaluate((line) => document.querySelector(`#lines div[data-line="${line}"]`).click(), master);
  const after = await page.evaluate((line) => {
    const div = document.querySelector(`#lines div[data-line="${line}"]`);
    return [div.className, Number(div.nextElementSibling.dataset.line)];
  }, master);
  check(after[0] === 'master folded' && after[1] === end + 1, `folding line ${master}`, `next line ${after[1]} (expected ${end + 1})`);
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

if (bench) {
  // Each file three times, alternating with the program writing its dump to
  // a file; medians.
  for (const file of rest) {
    const pageSeconds = [];
    const programSeconds = [];
    let status = '';
    for (let run = 0; run < 3; run += 1) {
      programSeconds.push(programDump([file], true));
      const result = await pick([file]);
      pageSeconds.push(result.seconds);
      status = result.status;
    }
    const same = (await download()).equals(programDump([file]));
    const p = median(pageSeconds);
    const n = median(programSeconds);
    console.log(`${path.basename(file)}: page ${p.toFixed(3)} s (${status}), program ${n.toFixed(3)} s, ${(p / n).toFixed(2)}x; ` +
      `renderer peak ${rendererPeakMb().toFixed(0)} MB; ${same ? 'same dump' : 'DIFFERENT DUMP'}`);
    if (same) passed += 1;
    else failed += 1;
  }
} else {
  const [dataDir, hostileDir] = rest;
  const fixtures = (folder) => fs.readdirSync(path.join(dataDir, folder)).filter((name) => /\.(webm|mkv|mks)$/.test(name)).sort()
    .map((name) => path.join(dataDir, folder, name));
  const media = fixtures('real');
  await samePage('every real fixture, in one pick', media);
  await checkSearch(media, ['Cluster(  master)', '(    uint):1', 'webm', 'SimpleBlock(  binary):...x1', 'fonud in <Video>']);
  await checkFold(media, 'Segment(  master):');
  await samePage('every damaged fixture, in one pick', fixtures('damaged'));
  await samePage('a cut file', media.filter((file) => file.includes('.cut-middle.')).slice(0, 1));
  for (const name of ['deep-unknown-200k.mkv', 'empty-masters-500k.mkv', 'zeros-64mib.mkv']) {
    await samePage(`hostile: ${name}`, [path.join(hostileDir, name)]);
  }
  await samePage('a sparse file of 5 GiB', [makeLargeFile(path.join(scratch, 'big.mkv'))]);

  // Two million BlockGroups: 4 million lines, shown from the first.
  const groups = makeGroups(path.join(scratch, 'groups.mkv'), 2000000);
  await samePage('4 million lines', [groups]);
  const top = await page.evaluate(() => ({
    scroll: document.getElementById('view').scrollTop,
    first: document.querySelector('#lines div') && document.querySelector('#lines div').textContent,
  }));
  check(top.scroll === 0 && top.first === '[groups.mkv]', 'their first line in view', JSON.stringify(top));

  // The progress bar moves while a long read goes on.
  const seen = new Set();
  const film = makeFilm(path.join(scratch, 'film.mkv'), 600);
  const filmRun = await pick([film], async () => {
    while (await page.evaluate(() => document.body.dataset.state === 'running')) {
      const { value, max } = await page.$eval('#progress', (bar) => ({ value: bar.value, max: bar.max }));
      if (value > 0 && value < max) seen.add(value);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  });
  check(filmRun.state === 'done' && seen.size >= 2, 'the progress bar moves', `${seen.size} values between 0 and the end in ${filmRun.seconds.toFixed(2)} s`);

  // A file that changes after it was picked cannot be read.
  const changing = makeFilm(path.join(scratch, 'changing.mkv'), 200);
  await page.evaluate(() => { document.body.dataset.state = 'idle'; });
  await (await page.$('#files')).uploadFile(changing);
  fs.appendFileSync(changing, Buffer.from([0xec, 0x80]));
  await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 60000, polling: 20 });
  const readError = await page.evaluate(() => ({ state: document.body.dataset.state, status: document.getElementById('status').textContent }));
  check(readError.state === 'error' && /cannot read changing\.mkv/.test(readError.status), 'a file changed after the pick', readError.status);

  // Memory runs out in a page whose reader has 64 MB.
  await page.goto('file://' + path.join(path.dirname(path.resolve(pagePath)), 'tarvok-64mb.html'));
  const tooMany = makeGroups(path.join(scratch, 'too-many.mkv'), 6000000);
  const outOfMemory = await pick([tooMany]);
  check(outOfMemory.state === 'error' && /memory ran out/i.test(outOfMemory.status), 'memory running out', outOfMemory.status);
}
if (requests.length > 0) check(false, 'the page made network requests', requests.slice(0, 5).join(' '));
if (errors.length > 0) check(false, 'errors in the page', errors.slice(0, 5).join(' '));
await browser.close();
fs.rmSync(scratch, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

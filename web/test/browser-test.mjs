// Drives tarvok.html in Debian's headless Chromium: loads it from disk, feeds
// files through #files, saves the dump with #download and compares it byte
// for byte with the program's output for the same files. Fails on any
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
// their file names, as the page does.
function programDump(files) {
  const folder = path.dirname(files[0]);
  return execFileSync(tarvok, files.map((file) => path.basename(file)), { cwd: folder, maxBuffer: 1 << 30 });
}

// A sparse file over 4 GiB: a SimpleBlock of 5 GiB (a hole), then a Cluster
// and Cues whose values need more than 32 bits.
function makeLargeFile(file) {
  const bigEndian8 = (value) => {
    const bytes = Buffer.alloc(8);
    bytes.writeBigUInt64BE(BigInt(value));
    return bytes;
  };
  const size8 = (value) => Buffer.concat([Buffer.from([0x01]), bigEndian8(value).subarray(1)]);
  const uint8 = (id, value) => Buffer.concat([Buffer.from([id, 0x88]), bigEndian8(value)]);
  const block = 5 * 2 ** 30;
  const ebml = Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0x84, 0x42, 0x82, 0x81, 0x78]);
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
const pageUrl = 'file://' + path.resolve(pagePath);
const requests = [];
page.on('request', (request) => {
  const url = request.url();
  if (url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:')) requests.push(url);
});
const errors = [];
page.on('pageerror', (error) => errors.push(String(error)));
const session = await page.createCDPSession();
await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
await page.goto(pageUrl);

// Feeds files to the page, waits for the dump and saves it; returns its bytes
// and the page's status line.
async function pageDump(files) {
  await page.evaluate(() => { document.body.dataset.state = 'idle'; });
  const started = Date.now();
  await (await page.$('#files')).uploadFile(...files);
  await page.waitForFunction(() => document.body.dataset.state === 'done', { timeout: 600000, polling: 20 });
  const seconds = (Date.now() - started) / 1000;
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
  return { bytes, seconds, status: await page.$eval('#status', (element) => element.textContent) };
}

let passed = 0;
let failed = 0;
if (bench) {
  for (const file of rest) {
    const native = Date.now();
    programDump([file]);
    const nativeSeconds = (Date.now() - native) / 1000;
    const { bytes, seconds, status } = await pageDump([file]);
    const same = bytes.equals(programDump([file]));
    console.log(`${path.basename(file)}: page ${seconds.toFixed(3)} s (${status}), program ${nativeSeconds.toFixed(3)} s, ` +
      `${(seconds / nativeSeconds).toFixed(2)}x; renderer peak ${rendererPeakMb().toFixed(0)} MB; ${same ? 'same dump' : 'DIFFERENT DUMP'}`);
    if (same) passed += 1;
    else failed += 1;
  }
} else {
  const [dataDir, hostileDir] = rest;
  const real = path.join(dataDir, 'real');
  const media = fs.readdirSync(real).filter((name) => /\.(webm|mkv|mks)$/.test(name)).sort().map((name) => path.join(real, name));
  const cases = [
    ['every real fixture, in one pick', media],
    ['a cut file', media.filter((file) => file.includes('.cut-middle.')).slice(0, 1)],
    ...['deep-unknown-200k.mkv', 'empty-masters-500k.mkv', 'zeros-64mib.mkv'].map((name) => [`hostile: ${name}`, [path.join(hostileDir, name)]]),
    ['a sparse file of 5 GiB', [makeLargeFile(path.join(scratch, 'big.mkv'))]],
  ];
  for (const [name, files] of cases) {
    const { bytes, seconds } = await pageDump(files);
    const expected = programDump(files);
    const same = bytes.equals(expected);
    console.log(`${same ? 'ok  ' : 'FAIL'} ${name}: ${files.length} file(s), ${bytes.length} bytes, ${seconds.toFixed(2)} s`);
    if (same) passed += 1;
    if (!same) {
      failed += 1;
      fs.writeFileSync(path.join(os.tmpdir(), 'tarvok-page.txt'), bytes);
      fs.writeFileSync(path.join(os.tmpdir(), 'tarvok-program.txt'), expected);
      console.log(`     the two dumps are in ${os.tmpdir()}/tarvok-page.txt and tarvok-program.txt`);
    }
  }
}
if (requests.length > 0) {
  failed += 1;
  console.log('FAIL the page made network requests:', requests.slice(0, 5));
}
if (errors.length > 0) {
  failed += 1;
  console.log('FAIL errors in the page:', errors.slice(0, 5));
}
await browser.close();
fs.rmSync(scratch, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

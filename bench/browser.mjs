// Times the npm package in one headless Chromium run against the floor of
// reading: a worker reading the File once in 8 MiB slices with
// FileReaderSync. For each file: the floor, check() (the findings, without
// and with every CRC-32 verified), fix() (the plan and its Blob), and the
// page's own pass (its dump with places and findings, as picking a file
// runs it, served over HTTP) and its #fix (until the fixed copy is
// offered); medians of RUNS, and each one's ratio to the floor. With PEERS
// (a folder where the npm packages fix-webm-duration and webm-duration-fix
// are bundled for the browser as peers.js, by bench/browser-peers), times
// them too on the files under 200 MB, side by side with fix(). With
// --fixer, times
// createFixer() alone instead: each file pushed in chunks of CHUNK bytes (a
// second of the bench's recording: 72,000) at RATE MB/s, as a recorder
// gives them but faster, and finish() from the last push to its Blob.
//
//   node bench/browser.mjs BUILD_WEB FILE... [--runs N] [--peers DIR] [--only WORD,...] [--fixer [--chunk CHUNK] [--rate RATE]]
//     --only: the floor and the rows whose names begin with one of the words
//     ("fix()", "page: #fix", "check()"...)
//     BUILD_WEB: an Emscripten build folder (build-web): its web/npm is the
//     package, its web/tarvok.html the page. Needs web/test's puppeteer-core.
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';

import { launchChromium } from '../js/test/chromium.mjs';

const require = createRequire(new URL('../web/test/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const [, value] = args.splice(at, 2);
  return value;
};
const runs = Number(option('--runs', 3));
const fixerOnly = args.includes('--fixer') && args.splice(args.indexOf('--fixer'), 1).length > 0;
const chunkBytes = Number(option('--chunk', 72000));
const rate = Number(option('--rate', 50)) * 1e6;
const peers = option('--peers', null);
// Only the floor and the rows whose names begin with one of these words.
const only = option('--only', null)?.split(',');
const [buildWeb, ...files] = args;
const packageDir = path.resolve(buildWeb, 'web/npm');
const pageFile = path.resolve(buildWeb, 'web/tarvok.html');

const benchPage = `<!DOCTYPE html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<script type="importmap">{ "imports": { "tarvok": "./tarvok/browser.js" } }</script>
<input type="file" id="file">
<script type="module">
  import { check, createFixer, fix } from 'tarvok';
  const picked = () => document.getElementById('file').files[0];
  const floorWorker = URL.createObjectURL(new Blob([\`
    self.onmessage = (event) => {
      const file = event.data;
      const reader = new FileReaderSync();
      const started = performance.now();
      let read = 0;
      for (let at = 0; at < file.size; at += 8 << 20) read += reader.readAsArrayBuffer(file.slice(at, at + (8 << 20))).byteLength;
      self.postMessage({ seconds: (performance.now() - started) / 1000, read });
    };\`], { type: 'text/javascript' }));
  const timed = async (run) => {
    const started = performance.now();
    const result = await run();
    return { seconds: (performance.now() - started) / 1000, result };
  };
  window.floor = () => new Promise((resolve) => {
    const worker = new Worker(floorWorker);
    worker.onmessage = (event) => { worker.terminate(); resolve(event.data.seconds); };
    worker.postMessage(picked());
  });
  window.timeCheck = async (crc) => (await timed(() => check(picked(), { crc }))).seconds;
  window.timeFix = async () => {
    const { seconds, result } = await timed(() => fix(picked()));
    return { seconds, size: result.blob.size };
  };
  window.timePeer = async (name) => {
    const peer = await import('./peers/peers.js');
    const { seconds, result } = await timed(() => peer[name](picked()));
    return { seconds, size: result.size };
  };
  window.timeFixer = async (chunk, bytesPerSecond) => {
    const file = picked();
    const fixer = createFixer();
    const started = performance.now();
    for (let at = 0; at < file.size; at += chunk) {
      await fixer.push(file.slice(at, Math.min(file.size, at + chunk)));
      const wait = started + ((at + chunk) / bytesPerSecond) * 1000 - performance.now();
      if (wait > 4) await new Promise((resolve) => setTimeout(resolve, wait));
    }
    const fed = performance.now();
    const result = await fixer.finish();
    return { finish: (performance.now() - fed) / 1000, feeding: (fed - started) / 1000, size: result.blob.size,
      readAgain: result.readAgain, isolated: crossOriginIsolated };
  };
  window.ready = true;
</script>`;

const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' };
function serve() {
  const roots = { tarvok: packageDir, peers, page: path.dirname(pageFile) };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    // Cross-origin isolated, so that createFixer() reads along.
    const isolated = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
    if (url.pathname === '/') {
      response.writeHead(200, { 'Content-Type': 'text/html', ...isolated });
      return response.end(benchPage);
    }
    const [, top, ...rest] = url.pathname.split('/');
    const root = roots[top];
    const file = root ? path.join(root, ...rest) : '';
    if (!root || !file.startsWith(root + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404);
      return response.end();
    }
    // The page as a site serves it, not isolated.
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      ...(top === 'page' ? {} : isolated) });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const server = await serve();
const browser = await launchChromium(puppeteer, [], { protocolTimeout: 0 });  // a fixer's run takes minutes
try {
  const tab = await browser.newPage();
  tab.on('pageerror', (error) => console.error(String(error)));
  tab.on('console', (m) => console.error('console:', m.text()));
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => window.ready === true);
  const page = await browser.newPage();
  // #fix is timed until its copy is offered: the download is the user's.
  await (await page.createCDPSession()).send('Browser.setDownloadBehavior', { behavior: 'deny' });
  // Served, as from a site: the page then writes a fixed copy into the
  // origin's private file system, which it cannot opened from disk.
  await page.goto(`http://127.0.0.1:${server.address().port}/page/${path.basename(pageFile)}`);
  const pagePick = async (file) => {
    await page.evaluate(() => { document.body.dataset.state = 'idle'; });
    const started = Date.now();
    await (await page.$('#files')).uploadFile(file);
    await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 0, polling: 20 });
    return (Date.now() - started) / 1000;
  };
  const pageFix = async () => {
    if (!(await page.$('#fix:not([hidden])'))) return NaN;
    await page.evaluate(() => { document.body.dataset.state = 'idle'; });
    const started = Date.now();
    await page.click('#fix');
    await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 0, polling: 20 });
    return (Date.now() - started) / 1000;
  };
  for (const file of fixerOnly ? files : []) {
    await (await tab.$('#file')).uploadFile(file);
    for (let k = 0; k < runs; k += 1) {
      const timed = await tab.evaluate((c, r) => window.timeFixer(c, r), chunkBytes, rate);
      console.log(`${path.basename(file)}: createFixer(), ${chunkBytes}-byte chunks at ${rate / 1e6} MB/s: fed in ` +
        `${timed.feeding.toFixed(1)} s; finish() ${(timed.finish * 1000).toFixed(0)} ms; ${timed.size} bytes` +
        `${timed.readAgain ? ', read again' : ''}${timed.isolated ? '' : ', not isolated'}`);
    }
  }
  for (const file of fixerOnly ? [] : files) {
    await (await tab.$('#file')).uploadFile(file);
    const size = fs.statSync(file).size;
    const rows = [];
    const measure = async (name, run) => {
      if (only && rows.length > 0 && !only.some((word) => name.startsWith(word))) return;
      const seconds = [];
      for (let k = 0; k < runs; k += 1) seconds.push(await run());
      rows.push([name, median(seconds)]);
    };
    await measure('floor (8 MiB slices)', () => tab.evaluate(() => window.floor()));
    await measure('check(), no CRC-32s', () => tab.evaluate(() => window.timeCheck(false)));
    await measure('check()', () => tab.evaluate(() => window.timeCheck(true)));
    let fixedSize = 0;
    await measure('fix()', async () => {
      const { seconds, size: fixed } = await tab.evaluate(() => window.timeFix());
      fixedSize = fixed;
      return seconds;
    });
    await measure('page: its pass', () => pagePick(file));
    await measure('page: #fix', () => pageFix());
    if (peers && size < 200e6) {
      for (const name of ['fixWebmDuration', 'webmDurationFix']) {
        await measure(name, async () => (await tab.evaluate((peer) => window.timePeer(peer), name)).seconds);
      }
    }
    const floor = rows[0][1];
    console.log(`${path.basename(file)}: ${size} bytes, fixed ${fixedSize}; medians of ${runs}`);
    for (const [name, seconds] of rows) {
      console.log(`  ${name.padEnd(24)} ${seconds.toFixed(2).padStart(7)} s ${(seconds / floor).toFixed(2).padStart(6)}x`);
    }
  }
} finally {
  await browser.close();
  server.close();
}

// The npm package in Debian's headless Chromium and Firefox ESR: a plain
// page imports it (through an import map) from a local HTTP server, and
// dumps a File and a stream of the same bytes; once as served plainly,
// where a stream is gathered into a Blob first, and once cross-origin
// isolated, where the worker reads the stream as it needs it. The dumps
// must be the program's; so must check()'s findings and fix()'s bytes, and
// createFixer()'s, fed a file in chunks and beside a MediaRecorder's
// recording (60 s in Chromium, 30 in Firefox), whose fixed copy must play
// with its duration and seek.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import test from 'node:test';

import puppeteer from 'puppeteer-core';

import { launchChromium } from './chromium.mjs';
import { launchFirefox } from './firefox.mjs';
import { dataDir, installFolder, program, programDump, programFindings, run, scratch } from './helpers.mjs';

const page = `<!DOCTYPE html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<script type="importmap">{ "imports": { "tarvok": "./node_modules/tarvok/browser.js" } }</script>
<input type="file" id="file">
<script>
  // ?slices: a page without an origin private file system, as one opened
  // from disk: fix() makes its Blob of slices.
  const getDirectory = StorageManager.prototype.getDirectory;
  window.storageRoot = () => getDirectory.call(navigator.storage);
  if (location.search === '?slices') delete StorageManager.prototype.getDirectory;
</script>
<script type="module">
  import { check, createFixer, dump, dumpChunks, fix } from 'tarvok';
  window.dumpPicked = async () => {
    const file = document.getElementById('file').files[0];
    let pieces = '';
    for await (const piece of dumpChunks(file.stream(), { name: file.name })) pieces += piece;
    return {
      file: await dump(file),
      bytes: await dump(new Uint8Array(await file.arrayBuffer()), { name: file.name }),
      stream: await dump(file.stream(), { name: file.name }),
      pieces,
      isolated: self.crossOriginIsolated,
    };
  };
  window.checkAndFixPicked = async () => {
    const file = document.getElementById('file').files[0];
    const fixed = await fix(file);
    return {
      findings: await check(file),
      fixed: [...new Uint8Array(await fixed.blob.arrayBuffer())],
      changes: fixed.changes.map((change) => change.message),
    };
  };
  // The files in tarvok's folder of the origin's private file system, as
  // "session/size", and one left by a page gone.
  const folder = async () => (await window.storageRoot()).getDirectoryHandle('tarvok-fixed', { create: true });
  window.copiesKept = async () => {
    const copies = [];
    for await (const [name, session] of (await folder()).entries()) {
      for await (const copy of session.values()) copies.push(\`\${name}/\${(await copy.getFile()).size}\`);
    }
    return copies.sort();
  };
  window.leaveCopyOfPageGone = async () => {
    const copy = await (await (await folder()).getDirectoryHandle('gone', { create: true })).getFileHandle('copy', { create: true });
    const writable = await copy.createWritable();
    await writable.write(new Uint8Array(3));
    await writable.close();
  };
  // The picked file as a recorder hands it over: Blobs of about 10 KB.
  window.fixAlong = async () => {
    const file = document.getElementById('file').files[0];
    const fixer = createFixer();
    for (let at = 0; at < file.size; at += 10007) fixer.push(file.slice(at, at + 10007, 'video/webm'));
    const { blob, readAgain } = await fixer.finish();
    return { fixed: [...new Uint8Array(await blob.arrayBuffer())], type: blob.type, readAgain, isolated: self.crossOriginIsolated };
  };
  // Records a canvas and an oscillator for seconds with MediaRecorder, a
  // chunk a second, each pushed to a fixer as it comes; then plays the
  // fixed copy and seeks to its middle.
  window.recordAlong = async (seconds) => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 48;
    const context = canvas.getContext('2d');
    let frame = 0;
    const timer = setInterval(() => {
      context.fillStyle = 'hsl(' + ((frame * 37) % 360) + ' 80% 50%)';
      context.fillRect(0, 0, canvas.width, canvas.height);
      frame += 1;
    }, 40);
    const audio = new AudioContext({ sampleRate: 48000 });
    const oscillator = audio.createOscillator();
    const sink = audio.createMediaStreamDestination();
    oscillator.connect(sink);
    oscillator.start();
    const stream = new MediaStream([...canvas.captureStream(25).getVideoTracks(), ...sink.stream.getAudioTracks()]);
    const recorder = new MediaRecorder(stream, { mimeType: 'video/webm;codecs=vp8,opus', videoBitsPerSecond: 200000 });
    const fixer = createFixer();
    const chunks = [];
    recorder.ondataavailable = (event) => {
      chunks.push(event.data);
      fixer.push(event.data);
    };
    const stopped = new Promise((resolve) => { recorder.onstop = resolve; });
    recorder.start(1000);
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    recorder.stop();
    await stopped;
    clearInterval(timer);
    oscillator.stop();
    await audio.close();
    const finishing = performance.now();
    const { blob, readAgain } = await fixer.finish();
    const finishMs = performance.now() - finishing;
    const expected = await fix(new Blob(chunks, { type: chunks[0].type }));
    const [got, want] = await Promise.all([blob.arrayBuffer(), expected.blob.arrayBuffer()]);
    const a = new Uint8Array(got);
    const b = new Uint8Array(want);
    const same = a.length === b.length && a.every((byte, k) => byte === b[k]);
    const video = document.createElement('video');
    video.muted = true;
    video.src = URL.createObjectURL(blob);
    await new Promise((resolve, reject) => {
      video.onloadedmetadata = resolve;
      video.onerror = () => reject(new Error('the fixed copy does not play'));
    });
    const duration = video.duration;
    video.currentTime = duration / 2;
    await new Promise((resolve) => { video.onseeked = resolve; });
    return { same, size: a.length, chunks: chunks.length, readAgain, finishMs, duration, at: video.currentTime,
      seekableEnd: video.seekable.length > 0 ? video.seekable.end(0) : null, isolated: self.crossOriginIsolated };
  };
  window.ready = true;
</script>`;

const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html', '.json': 'application/json' };

// Serves the page and the installed package; under /isolated/ cross-origin isolated.
function serve(root) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const isolated = url.pathname.startsWith('/isolated/');
    const relative = url.pathname.replace(/^\/(isolated\/)?/, '');
    const headers = isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {};
    if (relative === '' || relative === 'index.html') {
      response.writeHead(200, { ...headers, 'Content-Type': 'text/html' });
      return response.end(page);
    }
    const file = path.join(root, relative);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { ...headers, 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const launch = () => launchChromium(puppeteer);
const browsers = [['Chromium', launch], ['Firefox', () => launchFirefox(puppeteer)]];

for (const [browserName, launchBrowser] of browsers) {
test(`the package in ${browserName}: a File, bytes and a stream`, async () => {
  const root = installFolder();
  const server = await serve(root);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launchBrowser();
  try {
    const tab = await browser.newPage();
    const failed = [];
    tab.on('requestfailed', (request) => failed.push(request.url()));
    tab.on('response', (response) => { if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`); });
    const errors = [];
    tab.on('pageerror', (error) => errors.push(String(error)));
    for (const [where, isolated] of [['/', false], ['/isolated/', true]]) {
      await tab.goto(base + where);
      await tab.waitForFunction(() => window.ready === true);
      for (const name of ['vp9-opus.webm', 'gst-live.webm', 'full.cut-middle.mkv', 'firefox-vp8-opus.webm']) {
        const dir = path.join(dataDir, 'real');
        await (await tab.$('#file')).uploadFile(path.join(dir, name));
        const result = await tab.evaluate(() => window.dumpPicked());
        assert.equal(result.isolated, isolated, where);
        const file = programDump(dir, name).toString();
        const piped = programDump(dir, name, { pipe: true }).toString();
        assert.equal(result.file, file, `${where} ${name}: a File`);
        assert.equal(result.bytes, file, `${where} ${name}: bytes`);
        assert.equal(result.stream, piped, `${where} ${name}: a stream`);
        assert.equal(result.pieces, piped, `${where} ${name}: a stream, in pieces`);
      }
    }
    assert.deepEqual(failed, []);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});

// fix() writes each copy into a file of the origin's private file system,
// in a folder for the page that goes once the page has gone; without one,
// as from a page opened from disk, its Blob is slices of the input: the
// same bytes.
test(`check() and fix() in ${browserName}: the programs' findings and bytes`, async () => {
  const root = installFolder();
  const server = await serve(root);
  const browser = await launchBrowser();
  const work = scratch('tarvok-browser-fix-');
  try {
    const tab = await browser.newPage();
    for (const where of ['/?slices', '/']) {
      await tab.goto(`http://127.0.0.1:${server.address().port}${where}`);
      await tab.waitForFunction(() => window.ready === true);
      if (where === '/?slices') await tab.evaluate(() => window.leaveCopyOfPageGone());
      const sizes = [];
      for (const [folder, name] of [['real', 'firefox-vp8-opus.webm'], ['real', 'browser-vp8-opus.webm'],
        ['damaged', 'firefox-vp8-opus.hole.webm'], ['damaged', 'vp9-opus.zero-hole.webm']]) {
        const dir = path.join(dataDir, folder);
        await (await tab.$('#file')).uploadFile(path.join(dir, name));
        const result = await tab.evaluate(() => window.checkAndFixPicked());
        assert.deepEqual(result.findings, programFindings(dir, name), `${browserName} ${name}: check()`);
        const out = path.join(work, name);
        run(path.join(path.dirname(program), 'tarvok-fix'), [name, out], { cwd: dir });
        assert.ok(Buffer.from(result.fixed).equals(fs.readFileSync(out)), `${where} ${browserName} ${name}: fix()`);
        sizes.push(fs.statSync(out).size);
      }
      const copies = await tab.evaluate(() => window.copiesKept());
      if (where === '/?slices') {
        assert.deepEqual(copies, ['gone/3'], 'no copy written where the page has no such file');
      } else {
        const session = copies[0]?.split('/')[0];
        assert.deepEqual(copies, sizes.map((size) => `${session}/${size}`).sort(), 'a copy for each fix, the folder of the page gone removed');
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
});

// 60 seconds in Chromium, 30 in Firefox: Firefox writes its WebM otherwise.
test(`createFixer() in ${browserName} beside MediaRecorder: fix()'s bytes, a duration, a seek`, async (t) => {
  const seconds = browserName === 'Chromium' ? 60 : 30;
  const root = installFolder();
  const server = await serve(root);
  const browser = browserName === 'Chromium'
    ? await launchChromium(puppeteer, ['--autoplay-policy=no-user-gesture-required']) : await launchBrowser();
  try {
    const tab = await browser.newPage();
    await tab.goto(`http://127.0.0.1:${server.address().port}/isolated/`);
    await tab.waitForFunction(() => window.ready === true);
    const result = await tab.evaluate((time) => window.recordAlong(time), seconds);
    t.diagnostic(`${seconds} s: ${result.size} bytes in ${result.chunks} chunks, a duration of ${result.duration} s; ` +
      `finish() took ${result.finishMs.toFixed(0)} ms`);
    assert.equal(result.isolated, true);
    assert.equal(result.readAgain, false, 'read as it came');
    assert.ok(result.same, 'fix()\'s bytes');
    // Its blocks' times, which may begin a few seconds in (Firefox's do).
    assert.ok(Number.isFinite(result.duration) && result.duration > seconds - 2 && result.duration < seconds + 5,
      `its duration: ${result.duration}`);
    assert.ok(result.seekableEnd !== null && result.seekableEnd >= result.duration - 0.1, `seekable to ${result.seekableEnd}`);
    assert.ok(Math.abs(result.at - result.duration / 2) < 1, `sought to ${result.at}`);
  } finally {
    await browser.close();
    server.close();
  }
});

test(`createFixer() in ${browserName}: fix()'s bytes, read as they come where the page is isolated`, async () => {
  const root = installFolder();
  const server = await serve(root);
  const browser = await launchBrowser();
  const work = scratch('tarvok-browser-fixer-');
  try {
    const tab = await browser.newPage();
    for (const [where, isolated] of [['/', false], ['/isolated/', true]]) {
      await tab.goto(`http://127.0.0.1:${server.address().port}${where}`);
      await tab.waitForFunction(() => window.ready === true);
      for (const [folder, name, damaged] of [['real', 'firefox-vp8-opus.webm', false], ['real', 'browser-vp8-opus.webm', false],
        ['damaged', 'firefox-vp8-opus.hole.webm', true]]) {
        const dir = path.join(dataDir, folder);
        await (await tab.$('#file')).uploadFile(path.join(dir, name));
        const result = await tab.evaluate(() => window.fixAlong());
        const out = path.join(work, name);
        run(path.join(path.dirname(program), 'tarvok-fix'), [name, out], { cwd: dir });
        assert.equal(result.isolated, isolated, where);
        assert.ok(Buffer.from(result.fixed).equals(fs.readFileSync(out)), `${where} ${name}: its bytes`);
        assert.equal(result.type, 'video/webm', `${where} ${name}: its type`);
        // Read again where the page is not isolated, or the recording was damaged.
        assert.equal(result.readAgain, !isolated || damaged, `${where} ${name}: read again`);
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
});
}

// The recipe of the README's "Bundlers": esbuild bundles the app, takes the
// worker as an entry point of its own, and the .wasm is copied beside them;
// or both go to a folder of their own, which configure() names.
test('bundled by esbuild: beside the app, and in a folder of their own', async () => {
  const esbuild = await import('esbuild');
  const root = installFolder();
  const packageDir = path.join(root, 'node_modules', 'tarvok');
  const app = path.join(root, 'bundled-app.js');
  fs.writeFileSync(app, `import { configure, dump } from 'tarvok';
const assets = new URLSearchParams(location.search).get('assets');
if (assets) configure({ assets });
window.run = (bytes, name) => dump(new Uint8Array(bytes), { name });
window.ready = true;
`);
  const site = scratch('tarvok-esbuild-');
  for (const [folder, assets] of [['beside', null], ['apart', 'assets']]) {
    const out = path.join(site, folder);
    const assetDir = assets ? path.join(out, assets) : out;
    await esbuild.build({ entryPoints: [app], bundle: true, format: 'esm', outfile: path.join(out, 'app.js'), logLevel: 'error' });
    await esbuild.build({ entryPoints: [path.join(packageDir, 'worker-browser.js')], bundle: true, format: 'esm',
      outfile: path.join(assetDir, 'worker-browser.js'), logLevel: 'error' });
    fs.copyFileSync(path.join(packageDir, 'tarvok-engine.wasm'), path.join(assetDir, 'tarvok-engine.wasm'));
    fs.writeFileSync(path.join(out, 'index.html'), '<!DOCTYPE html><meta charset="utf-8"><link rel="icon" href="data:,">' +
      '<script type="module" src="./app.js"></script>');
  }
  const server = await serve(site);
  const browser = await launch();
  try {
    const tab = await browser.newPage();
    const failed = [];
    tab.on('response', (response) => { if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`); });
    const dir = path.join(dataDir, 'real');
    const bytes = [...fs.readFileSync(path.join(dir, 'vp9-opus.webm'))];
    for (const where of ['/beside/index.html', '/apart/index.html?assets=assets/']) {
      await tab.goto(`http://127.0.0.1:${server.address().port}${where}`);
      await tab.waitForFunction(() => window.ready === true);
      const text = await tab.evaluate((b) => window.run(b, 'vp9-opus.webm'), bytes);
      assert.equal(text, programDump(dir, 'vp9-opus.webm').toString(), where);
    }
    assert.deepEqual(failed, []);
  } finally {
    await browser.close();
    server.close();
  }
});

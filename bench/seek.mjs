// Times, in headless Chromium, a <video> of each file: its duration, its
// seekable range, and a seek to its middle (from the seek until 'seeked'),
// each file served over HTTP with ranges from a server on the loopback.
//
//   node bench/seek.mjs FILE...   (needs web/test's puppeteer-core)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

import { launchChromium } from '../js/test/chromium.mjs';

const require = createRequire(new URL('../web/test/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

let current = '';
const server = http.createServer((request, response) => {
  if (request.url !== '/video.webm') return response.end('<!doctype html><body></body>');
  const size = fs.statSync(current).size;
  const range = /bytes=(\d+)-(\d*)/.exec(request.headers.range ?? '');
  const start = range ? Number(range[1]) : 0;
  const end = range && range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
  response.writeHead(range ? 206 : 200, { 'Content-Type': 'video/webm', 'Accept-Ranges': 'bytes',
    'Content-Length': end - start + 1, ...(range ? { 'Content-Range': `bytes ${start}-${end}/${size}` } : {}) });
  fs.createReadStream(current, { start, end }).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await launchChromium(puppeteer.default ?? puppeteer);
for (const file of process.argv.slice(2)) {
  current = file;
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const result = await page.evaluate(async () => {
    const video = document.createElement('video');
    video.muted = true;
    const once = (name) => new Promise((resolve, reject) => {
      video.addEventListener(name, resolve, { once: true });
      video.addEventListener('error', () => reject(new Error(String(video.error && video.error.message))), { once: true });
    });
    const loaded = once('loadedmetadata');
    video.src = '/video.webm';
    document.body.appendChild(video);
    await loaded;
    const duration = video.duration;
    const seekable = video.seekable.length > 0 ? video.seekable.end(video.seekable.length - 1) : 0;
    const seeked = once('seeked');
    const started = performance.now();
    video.currentTime = (Number.isFinite(duration) ? duration : 3600) / 2;
    await Promise.race([seeked, new Promise((resolve) => setTimeout(resolve, 60000))]);
    return { duration, seekable, seekSeconds: (performance.now() - started) / 1000 };
  }).catch((error) => ({ error: String(error) }));
  console.log(`seek ${path.basename(file)}: ${JSON.stringify(result)}`);
  await page.close();
}
await browser.close();
server.close();

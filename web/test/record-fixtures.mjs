// Records WebM (and Matroska, where the browser offers it) with Chromium's
// MediaRecorder, or Firefox's: a small canvas animation and an oscillator
// for SECONDS (2), in each of the formats below that the browser supports.
// Writes browser-<name>.<ext> (Chromium) or firefox-<name>.<ext> into the
// folder given and prints what it made.
//
//   node record-fixtures.mjs OUT_DIR [chromium|firefox] [SECONDS] [WIDTH] [VIDEO_BITS_PER_SECOND]
//     (defaults 2, 32 and 20000: a tiny fixture; wider, the picture is
//     noise, so that frames are large)
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { launchChromium } from '../../js/test/chromium.mjs';
import { launchFirefox } from '../../js/test/firefox.mjs';

const out = path.resolve(process.argv[2]);
const firefox = process.argv[3] === 'firefox';
const seconds = Number(process.argv[4] ?? 2);
const width = Number(process.argv[5] ?? 32);
const videoBits = Number(process.argv[6] ?? 20000);
const formats = [
  ['vp8-opus', 'webm', 'video/webm;codecs=vp8,opus'],
  ['vp9', 'webm', 'video/webm;codecs=vp9'],
  ['h264', 'mkv', 'video/x-matroska;codecs=avc1'],
];
const browser = firefox ? await launchFirefox(puppeteer)
  : await launchChromium(puppeteer, ['--autoplay-policy=no-user-gesture-required']);
const page = await browser.newPage();
await page.goto('about:blank');
for (const [name, ext, mimeType] of formats) {
  const base64 = await page.evaluate(async (type, milliseconds, width, videoBits) => {
    if (!MediaRecorder.isTypeSupported(type)) return null;
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = (width * 3) / 4;
    const context = canvas.getContext('2d');
    let frame = 0;
    const timer = setInterval(() => {
      context.fillStyle = `hsl(${(frame * 37) % 360} 80% 50%)`;
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.fillStyle = '#fff';
      context.fillRect(frame % 32, 8, 6, 8);
      // Noise, where the picture is wider: large frames.
      for (let k = 32; k < canvas.width; k += 1) {
        context.fillStyle = `hsl(${Math.floor(Math.random() * 360)} 80% 50%)`;
        context.fillRect(Math.random() * canvas.width, Math.random() * canvas.height, 4, 4);
      }
      frame += 1;
    }, 100);
    const audio = new AudioContext({ sampleRate: 48000 });
    const oscillator = audio.createOscillator();
    const sink = audio.createMediaStreamDestination();
    oscillator.connect(sink);
    oscillator.start();
    const tracks = [...canvas.captureStream(10).getVideoTracks()];
    if (type.includes('opus') || !type.includes('codecs=vp9')) tracks.push(...sink.stream.getAudioTracks());
    const recorder = new MediaRecorder(new MediaStream(tracks), { mimeType: type, videoBitsPerSecond: videoBits, audioBitsPerSecond: 8000 });
    const chunks = [];
    recorder.ondataavailable = (event) => chunks.push(event.data);
    const stopped = new Promise((resolve) => { recorder.onstop = resolve; });
    recorder.start(500);  // a chunk every 500 ms, as recorders that upload do
    await new Promise((resolve) => setTimeout(resolve, milliseconds));
    recorder.stop();
    await stopped;
    clearInterval(timer);
    oscillator.stop();
    await audio.close();
    const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  }, mimeType, seconds * 1000, width, videoBits);
  if (base64 === null) {
    console.log(`${mimeType}: not offered by this browser`);
    continue;
  }
  const file = path.join(out, `${firefox ? 'firefox' : 'browser'}-${name}.${ext}`);
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
  console.log(`${mimeType}: ${path.basename(file)}, ${fs.statSync(file).size} bytes`);
}
await browser.close();

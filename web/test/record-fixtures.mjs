// Records WebM (and Matroska, where the browser offers it) with Chromium's
// MediaRecorder: a small canvas animation and an oscillator for two seconds,
// in each of the formats below that the browser supports. Writes
// browser-<name>.<ext> into the folder given and prints what it made.
//
//   node record-fixtures.mjs OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { launchChromium } from '../../js/test/chromium.mjs';

const out = path.resolve(process.argv[2]);
const formats = [
  ['vp8-opus', 'webm', 'video/webm;codecs=vp8,opus'],
  ['vp9', 'webm', 'video/webm;codecs=vp9'],
  ['h264', 'mkv', 'video/x-matroska;codecs=avc1'],
];
const browser = await launchChromium(puppeteer, ['--autoplay-policy=no-user-gesture-required']);
const page = await browser.newPage();
await page.goto('about:blank');
for (const [name, ext, mimeType] of formats) {
  const base64 = await page.evaluate(async (type) => {
    if (!MediaRecorder.isTypeSupported(type)) return null;
    const canvas = document.createElement('canvas');
    canvas.width = 32;
    canvas.height = 24;
    const context = canvas.getContext('2d');
    let frame = 0;
    const timer = setInterval(() => {
      context.fillStyle = `hsl(${(frame * 37) % 360} 80% 50%)`;
      context.fillRect(0, 0, 32, 24);
      context.fillStyle = '#fff';
      context.fillRect(frame % 32, 8, 6, 8);
      frame += 1;
    }, 100);
    const audio = new AudioContext({ sampleRate: 48000 });
    const oscillator = audio.createOscillator();
    const sink = audio.createMediaStreamDestination();
    oscillator.connect(sink);
    oscillator.start();
    const tracks = [...canvas.captureStream(10).getVideoTracks()];
    if (type.includes('opus') || !type.includes('codecs=vp9')) tracks.push(...sink.stream.getAudioTracks());
    const recorder = new MediaRecorder(new MediaStream(tracks), { mimeType: type, videoBitsPerSecond: 20000, audioBitsPerSecond: 8000 });
    const chunks = [];
    recorder.ondataavailable = (event) => chunks.push(event.data);
    const stopped = new Promise((resolve) => { recorder.onstop = resolve; });
    recorder.start(500);  // a chunk every 500 ms, as recorders that upload do
    await new Promise((resolve) => setTimeout(resolve, 2000));
    recorder.stop();
    await stopped;
    clearInterval(timer);
    oscillator.stop();
    await audio.close();
    const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  }, mimeType);
  if (base64 === null) {
    console.log(`${mimeType}: not offered by this browser`);
    continue;
  }
  const file = path.join(out, `browser-${name}.${ext}`);
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
  console.log(`${mimeType}: ${path.basename(file)}, ${fs.statSync(file).size} bytes`);
}
await browser.close();

// Drives tarvok.html in Debian's headless Chromium (or, with --firefox, in
// Firefox ESR through WebDriver BiDi: the dumps, the findings, the map, #fix
// and #verify, without the longest runs): loads it from disk, feeds
// files through #files, saves the dump with #download and compares it byte
// for byte with the program's output for the same files; checks the
// progress bar, the view, and the error state when memory runs out (with
// tarvok-64mb.html beside the page) or a file cannot be read. Fails on any
// network request the page makes.
//
// Checks the map of files (#map) against make_damaged's header walk, its
// damage marks, and the detail pane (#detail) of clicked lines against the
// files' bytes.
//
//   node browser-test.mjs [--firefox] PAGE TARVOK DATA_DIR HOSTILE_DIR MAKE_DAMAGED
//   node browser-test.mjs --bench PAGE TARVOK FILE...   (times the page against the program)
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { launchChromium } from '../../js/test/chromium.mjs';
import { makeFilm, makeGroups, makeLargeFile } from '../../js/test/crafted.mjs';
import { launchFirefox } from '../../js/test/firefox.mjs';

const bench = process.argv[2] === '--bench';
const firefox = process.argv[2] === '--firefox';
const [pagePath, program, ...rest] = process.argv.slice(bench || firefox ? 3 : 2);
const tarvok = path.resolve(program);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvok-web-'));
const downloads = path.join(scratch, 'downloads');
fs.mkdirSync(downloads);
// A download still being written: Chromium's, Firefox's.
const partial = (name) => name.endsWith('.crdownload') || name.endsWith('.part');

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

// The top level and the Segment's children of makeLargeFile's file, by a
// walk of their heads (its 5 GiB are too many for make_damaged).
function largeFileWalk(file) {
  const descriptor = fs.openSync(file, 'r');
  const size = fs.fstatSync(descriptor).size;
  const head = Buffer.alloc(12);
  const walk = [];
  const level = (from, to, depth) => {
    for (let at = from; at < to;) {
      fs.readSync(descriptor, head, 0, 12, at);
      const idLength = Math.clz32(head[0]) - 23;
      const sizeLength = Math.clz32(head[idLength]) - 23;
      let data = head[idLength] & (0xff >> sizeLength);
      for (let i = 1; i < sizeLength; i += 1) data = data * 256 + head[idLength + i];
      const id = head.subarray(0, idLength).toString('hex');
      const name = { '1a45dfa3': 'EBML', '18538067': 'Segment', '1f43b675': 'Cluster' }[id];
      const end = at + idLength + sizeLength + data;
      walk.push({ offset: at, depth, name, end, parent: depth === 0 ? null : 'Segment' });
      if (name === 'Segment') level(at + idLength + sizeLength, end, depth + 1);
      at = end;
    }
  };
  level(0, size, 0);
  fs.closeSync(descriptor);
  return walk;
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

// Firefox saves downloads to the folder without asking.
const browser = firefox
  ? await launchFirefox(puppeteer, {
    'browser.download.folderList': 2,
    'browser.download.dir': downloads,
    'browser.download.useDownloadDir': true,
    'browser.download.always_ask_before_handling_new_types': false,
    'browser.download.alwaysOpenPanel': false,
    'browser.helperApps.neverAsk.saveToDisk': 'text/plain,video/webm,video/x-matroska,audio/webm,application/octet-stream',
  })
  : await launchChromium(puppeteer);
const page = await browser.newPage();
await page.setViewport({ width: 1200, height: 800 });
const pageUrl = 'file://' + path.resolve(pagePath);
const requests = [];
let servedFrom = null;  // the origin that serves the page, while one does (checkServedPageFix)
page.on('request', (request) => {
  const url = request.url();
  if (!url.startsWith('file://') && !url.startsWith('blob:') && !url.startsWith('data:') &&
    !(servedFrom && url.startsWith(servedFrom))) requests.push(url);
});
const errors = [];
page.on('pageerror', (error) => errors.push(String(error)));
if (!firefox) {
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
}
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
  while (!fs.existsSync(saved) || fs.readdirSync(downloads).some(partial)) {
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
    // Emptied as selecting it all and typing over it does (a triple click
    // selects nothing under WebDriver BiDi).
    await page.$eval('#search', (field) => {
      field.value = '';
      field.dispatchEvent(new Event('input'));
    });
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
  // The triangle at the line's left folds it.
  const box = await lineBox(master);
  await page.mouse.click(box.x + 5, box.y);
  const after = await page.evaluate((line) => {
    const div = document.querySelector(`#lines div[data-line="${line}"]`);
    return [div.className, Number(div.nextElementSibling.dataset.line)];
  }, master);
  check(after[0] === 'master folded' && after[1] === end + 1, `folding line ${master}`, `next line ${after[1]} (expected ${end + 1})`);
}

// The elements of file by make_damaged's header walk: { offset, depth,
// name, end }, end computed for unknown sizes from the next element at the
// same depth or above, or the file's end.
function headerWalk(makeDamaged, file) {
  const size = fs.statSync(file).size;
  const elements = execFileSync(makeDamaged, ['list', file], { encoding: 'utf8' }).trim().split('\n').map((line) => {
    const [offset, depth, name, sizeOffset, sizeLength, dataSize, unknown] = line.split(' ');
    return { offset: Number(offset), depth: Number(depth), name, unknown: unknown === 'unknown',
      end: Number(sizeOffset) + Number(sizeLength) + Number(dataSize) };
  });
  const open = [];
  elements.forEach((element, i) => {
    open.length = element.depth;
    element.parent = open[element.depth - 1]?.name ?? null;
    open.push(element);
    if (!element.unknown) return;
    const next = elements.slice(i + 1).find((other) => other.depth <= element.depth);
    element.end = next ? next.offset : size;
  });
  return elements;
}

// The map's regions (not its marks), in lane order: top level, then the
// Segment's children; each { name, start, end, count }.
const mapRegions = () => page.$$eval('#map > div:not([data-damage])', (divs) => divs.map((div) => ({
  lane: Number(div.dataset.lane), name: div.dataset.name, start: Number(div.dataset.start), end: Number(div.dataset.end),
  count: Number(div.dataset.count || 1) })).sort((a, b) => a.lane - b.lane || a.start - b.start));
const mapMarks = () => page.$$eval('#map > div[data-damage]', (divs) => divs.map((div) => ({
  damage: div.dataset.damage, start: Number(div.dataset.start), count: Number(div.dataset.count || 1) })));

// The map of one file must hold, in each lane, its top-level elements and
// its Segment's children as walk finds them: each region, or each group
// of count regions, from the first one's start to the last one's end.
async function checkMap(name, file, walk) {
  await pick([file]);
  const expected = [...walk.filter((element) => element.depth === 0), ...walk.filter((element) => element.parent === 'Segment')];
  const regions = await mapRegions();
  const problems = [];
  let at = 0;
  for (const region of regions) {
    const first = expected[at];
    const last = expected[at + region.count - 1];
    const names = new Set(expected.slice(at, at + region.count).map((element) => element.name));
    if (!first || !last || region.start !== first.offset || region.end !== last.end ||
        region.name !== [...names].join(' + ')) {
      problems.push(`${JSON.stringify(region)} for ${JSON.stringify(first)}..${JSON.stringify(last)}`);
    }
    at += region.count;
  }
  if (at !== expected.length) problems.push(`${at} regions for ${expected.length} elements`);
  check(problems.length === 0, `the map of ${name}`, problems.length > 0 ? problems.slice(0, 3).join('; ')
    : `${regions.length} children for ${expected.length} elements`);
}

// With two files, the map is that of the file whose part of the dump holds
// the selected line.
async function checkMapOfEachFile(first, second) {
  await pick([first, second]);
  const lines = programDump([first, second]).toString('utf8').split('\n');
  const shown = [];
  for (const file of [second, first]) {
    const line = lines.indexOf(`[${path.basename(file)}]`) + 2;
    await clickLine(line);
    shown.push(await page.$eval('#map-file', (label) => label.textContent.split(' ')[0]));
  }
  const expected = [second, first].map((file) => `[${path.basename(file)}]`);
  check(shown.join() === expected.join(), 'each file its own map', shown.join(', '));
}

// Scrolls a line of the dump (by its index) into view and returns the
// middle of the line's left edge once the page has settled (two frames).
async function lineBox(line) {
  return page.evaluate(async (target) => {
    const view = document.getElementById('view');
    view.scrollTop = Math.max(0, target * 18 - 200);
    view.dispatchEvent(new Event('scroll'));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const rect = document.querySelector(`#lines div[data-line="${target}"]`).getBoundingClientRect();
    return { x: rect.left, y: rect.top + rect.height / 2 };
  }, line);
}

// Runs click, then waits until the detail pane has shown what it selected.
async function afterClick(click) {
  const before = await page.$eval('#detail', (detail) => detail.dataset.ready || '');
  await click();
  await page.waitForFunction((old) => (document.getElementById('detail').dataset.ready || '') !== old, {}, before);
  return detailPane();
}

// Clicks a line of the dump (by its index) and returns the detail pane.
async function clickLine(line) {
  const box = await lineBox(line);
  return afterClick(() => page.mouse.click(box.x + 60, box.y));
}

const detailPane = () => page.$eval('#detail', (detail) => ({
  offset: detail.dataset.offset === undefined ? null : Number(detail.dataset.offset),
  size: detail.dataset.size === undefined ? null : Number(detail.dataset.size),
  count: detail.dataset.count === undefined ? null : Number(detail.dataset.count),
  hex: detail.querySelector('.hex') ? detail.querySelector('.hex').textContent : null,
  selected: Number(document.querySelector('#lines .selected')?.dataset.line ?? -1),
}));

// The first up to 256 bytes at offset of file, as the pane shows them.
function fileHex(file, offset, size) {
  const bytes = Buffer.alloc(Math.min(256, size));
  const descriptor = fs.openSync(file, 'r');
  const got = fs.readSync(descriptor, bytes, 0, bytes.length, offset);
  fs.closeSync(descriptor);
  return Array.from(bytes.subarray(0, got), (byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' ');
}

// Clicks a file's first Cluster line, its first folded run of more than one
// element and the line after the run (the up key then comes back), and
// checks each pane against the walk and the file's bytes.
async function checkDetail(name, file, walk) {
  await pick([file]);
  const lines = programDump([file]).toString('utf8').split('\n');
  const clusterLine = lines.findIndex((text) => text.endsWith('Cluster(  master):'));
  const cluster = walk.find((element) => element.name === 'Cluster');
  const pane = await clickLine(clusterLine);
  const whole = cluster.end - cluster.offset;
  check(pane.offset === cluster.offset && pane.size === whole && pane.hex === fileHex(file, cluster.offset, whole),
    `${name}: a Cluster's place and bytes`, `offset ${pane.offset}, size ${pane.size} (expected ${cluster.offset}, ${whole})`);

  const runLine = lines.findIndex((text) => /\.\.\.x([2-9]|\d\d+)$/.test(text));
  if (runLine < 0) return;
  const count = Number(/x(\d+)$/.exec(lines[runLine])[1]);
  const runName = lines[runLine].trim().replace(/\(.*$/, '');
  // The run is the first of count siblings of that name after the Cluster
  // line's element.
  const inCluster = walk.filter((element) => element.offset > cluster.offset && element.name === runName && element.depth === cluster.depth + 1);
  const first = inCluster[0];
  const last = inCluster[count - 1];
  const run = await clickLine(runLine);
  check(run.offset === first.offset && run.size === last.end - first.offset && run.count === count &&
    run.hex === fileHex(file, first.offset, last.end - first.offset),
  `${name}: a folded run's place`, `offset ${run.offset}, size ${run.size}, count ${run.count} (expected ${first.offset}, ${last.end - first.offset}, ${count})`);

  await afterClick(() => page.keyboard.press('ArrowDown'));
  const back = await afterClick(() => page.keyboard.press('ArrowUp'));
  check(back.selected === runLine && back.offset === run.offset, `${name}: the up and down keys move the selection`,
    `line ${back.selected} (expected ${runLine})`);
}

// Clicks the line of the Chapters that the dump's dictionary lacks: the
// pane names it by the format's schema.
async function checkSchemaName(file) {
  await pick([file]);
  const lines = programDump([file]).toString('utf8').split('\n');
  const line = lines.findIndex((text, k) => text === 'unknown element fonud in <Segment>' && lines[k + 1].endsWith('0x1043A770'));
  await clickLine(line);
  const rows = await page.$$eval('#detail dt', (terms) => terms.map((term) => `${term.textContent}=${term.nextElementSibling.textContent}`));
  check(rows.includes('schema name=Chapters'), 'an element that the dump passes over, named by the schema', rows.join(', '));
}

// The findings panel of one file against tarvok-check --json: the same
// kinds, severities, offsets, times and resumes in the same order, or one
// line that says there are none; with click, a click on the first finding
// selects the line of the element at its offset, or the nearest before it.
async function checkFindings(file, click = false) {
  const { state } = await pick([file]);
  const expected = await checkFindingsShown(file, `findings of ${path.basename(file)}`, state === 'done');
  if (!click || expected.length === 0) return;
  const pane = await afterClick(() => page.click('#findings > [data-offset]'));
  const offset = Number(pane.offset);
  check(pane.offset !== null && offset <= expected[0].offset, 'a click on a finding selects its line', `finding at ${expected[0].offset}, line at ${offset}`);
}

// Compares the panel shown with the program's findings of file; returns those.
async function checkFindingsShown(file, name, done = true) {
  const checkProgram = path.resolve(path.dirname(program), 'tarvok-check');
  // Its status is 1 where it finds an error.
  const expected = spawnSync(checkProgram, ['--json', path.basename(file)], { cwd: path.dirname(file) }).stdout.toString()
    .split('\n').filter((line) => line !== '').map((line) => JSON.parse(line))
    .map(({ kind, severity, offset, time, resume }) => ({ kind, severity, offset, time, resume }));
  const shown = await page.$$eval('#findings > [data-offset]', (children) => children.map((c) => ({
    kind: c.dataset.kind, severity: c.dataset.severity, offset: Number(c.dataset.offset),
    time: c.dataset.time === undefined ? null : Number(c.dataset.time),
    resume: c.dataset.resume === undefined ? null : Number(c.dataset.resume),
  })));
  const none = await page.$$eval('#findings > .finding-none', (lines) => lines.length);
  const same = done && JSON.stringify(shown) === JSON.stringify(expected) && none === (expected.length === 0 ? 1 : 0);
  check(same, name, same ? `${shown.length} finding(s)` : `${JSON.stringify(shown)} against ${JSON.stringify(expected)}`);
  return expected;
}

// A file with a million findings: the page ends done, the panel shows the
// first thousand of them as the program says them, and a line that counts
// the rest and offers the next thousand.
async function checkManyFindings(file) {
  const { state, status } = await pick([file]);
  const checkProgram = path.resolve(path.dirname(program), 'tarvok-check');
  const expected = spawnSync(checkProgram, ['--json', path.basename(file)], { cwd: path.dirname(file), maxBuffer: 1 << 30 })
    .stdout.toString().split('\n').filter((line) => line !== '');
  const offsets = () => page.$$eval('#findings > [data-offset]', (children) => children.map((c) => Number(c.dataset.offset)));
  const first = await offsets();
  const more = await page.$eval('#findings > .finding-more', (line) => line.textContent).catch(() => '');
  const firstSame = first.length === 1000 && first.every((offset, i) => offset === JSON.parse(expected[i]).offset);
  check(state === 'done' && firstSame && more.startsWith(`${(expected.length - 1000).toLocaleString('en')} more findings`),
    `a million findings: the page is done and shows the first 1,000 (${path.basename(file)})`,
    `state ${state} (${status}), ${first.length} shown of ${expected.length}, "${more}"`);
  await page.click('#more-findings');
  const second = await offsets();
  check(second.length === 2000 && second[1999] === JSON.parse(expected[1999]).offset,
    'a million findings: #more-findings shows the next 1,000', `${second.length} shown`);
}

// The marks of a file's findings on its map: each damage mark and each
// finding's mark names its kind, with the finding's message as its title.
async function checkFindingMarks(file) {
  await pick([file]);
  const marks = await page.$$eval('#map > [data-kind]:not([data-record-kind="tree"][data-lane])', (children) =>
    children.filter((c) => c.dataset.damage !== undefined || c.dataset.finding !== undefined)
      .map((c) => ({ kind: c.dataset.kind, title: c.title })));
  const legend = await page.$eval('#legend .kinds', (span) => span.textContent);
  const named = marks.length > 0 && marks.every((m) => m.kind && m.title.length > 0) &&
    marks.every((m) => legend.includes(m.kind));
  check(named, `marks of ${path.basename(file)} say what they are`, `${JSON.stringify(marks.map((m) => m.kind))}; legend "${legend}"`);
}

// The IDs that the format's specifications define (the rows of the element
// table that have a path).
const schemaIds = new Set(fs.readFileSync(new URL('../../src/codec/tarvok_elements.tsv', import.meta.url), 'latin1')
  .split('\n').filter((line) => line.startsWith('0x') && line.split('\t')[2] !== '')
  .map((line) => BigInt(line.split('\t')[0])));

// A 60-second live recording (unknown sizes, no Cues, no Duration, as
// ffmpeg writes it live), fixed by tarvok-fix: a <video> of it, served over
// HTTP with ranges from a server on the loopback (Chromium loads media
// neither from file: URLs nor from blobs of a file: page), has a finite
// duration, a seekable range to its end, and seeks to its middle in under
// 2 s.
async function checkFixedVideo() {
  const raw = path.join(scratch, 'live60.webm');
  const fixed = path.join(scratch, 'live60.fixed.webm');
  execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=160x120:rate=10', '-f', 'lavfi',
    '-i', 'sine=frequency=440:sample_rate=48000', '-t', '60', '-c:v', 'libvpx', '-b:v', '40k', '-g', '50', '-c:a', 'libopus',
    '-b:a', '16k', '-f', 'webm', '-live', '1', raw]);
  spawnSync(path.resolve(path.dirname(program), 'tarvok-fix'), [raw, fixed]);
  const bytes = fs.readFileSync(fixed);
  const server = http.createServer((request, response) => {
    if (request.url !== '/video.webm') return response.end('<!doctype html><body></body>');
    const range = /bytes=(\d+)-(\d*)/.exec(request.headers.range ?? '');
    const start = range ? Number(range[1]) : 0;
    const end = range && range[2] ? Number(range[2]) : bytes.length - 1;
    response.writeHead(range ? 206 : 200, { 'Content-Type': 'video/webm', 'Accept-Ranges': 'bytes',
      'Content-Length': end - start + 1, ...(range ? { 'Content-Range': `bytes ${start}-${end}/${bytes.length}` } : {}) });
    response.end(bytes.subarray(start, end + 1));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const tab = await browser.newPage();
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  const result = await tab.evaluate(async () => {
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    const once = (name) => new Promise((resolve, reject) => {
      video.addEventListener(name, resolve, { once: true });
      video.addEventListener('error', () => reject(new Error(String(video.error && video.error.message))), { once: true });
    });
    const loaded = once('loadedmetadata');
    video.src = '/video.webm';
    document.body.appendChild(video);
    await loaded;
    const duration = video.duration;
    const seekableEnd = video.seekable.length > 0 ? video.seekable.end(video.seekable.length - 1) : 0;
    const seeked = once('seeked');
    const started = performance.now();
    video.currentTime = duration / 2;
    await seeked;
    return { duration, seekableEnd, seekMs: performance.now() - started };
  }).catch((error) => ({ error: String(error) }));
  await tab.close();
  server.close();
  const ok = !result.error && Number.isFinite(result.duration) && Math.abs(result.duration - 60) < 1 &&
    result.seekableEnd >= result.duration - 0.1 && result.seekMs < 2000;
  check(ok, 'a fixed 60-second live recording plays with a duration and seeks to its middle', JSON.stringify(result));
}

// #fix on a file whose findings call for it: the page offers the fixed
// copy as NAME.fixed.EXT, byte for byte tarvok-fix's, lists its changes,
// and ends done.
async function checkPageFix(file, label) {
  await pick([file]);
  const offered = await page.$('#fix');
  const name = path.basename(file).replace(/(\.[^.]*)$/, '.fixed$1');
  const saved = path.join(downloads, name);
  fs.rmSync(saved, { force: true });
  if (offered) {
    await page.evaluate(() => { document.body.dataset.state = 'idle'; });
    await page.click('#fix');
    await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 600000, polling: 20 });
    const deadline = Date.now() + 120000;
    while ((!fs.existsSync(saved) || fs.readdirSync(downloads).some(partial)) && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  const expected = path.join(scratch, `program-${name}`);
  spawnSync(path.resolve(path.dirname(program), 'tarvok-fix'), [file, expected]);
  const state = await page.evaluate(() => document.body.dataset.state);
  const changes = await page.$$eval('#fix-changes > *', (children) => children.length).catch(() => 0);
  const same = offered !== null && fs.existsSync(saved) && fs.readFileSync(saved).equals(fs.readFileSync(expected));
  check(same && state === 'done' && changes > 0, `#fix on ${label}: the page's copy is tarvok-fix's`,
    `offered ${offered !== null}, state ${state}, ${changes} change(s), ${fs.existsSync(saved) ? fs.statSync(saved).size : 'no'} bytes`);
  fs.rmSync(saved, { force: true });
  fs.rmSync(expected, { force: true });
}

// Served over HTTP, the page writes each fixed copy into a file of the
// origin's private file system, which it cannot opened from disk: the
// same bytes, one file for each copy.
async function checkServedPageFix(files) {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    fs.createReadStream(path.resolve(pagePath)).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  servedFrom = `http://127.0.0.1:${server.address().port}`;
  try {
    await page.goto(`${servedFrom}/tarvok.html`);
    for (const [file, label] of files) await checkPageFix(file, `${label}, the page served`);
    const copies = await page.evaluate(async () => {
      const sizes = [];
      const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('tarvok-fixed');
      for await (const session of folder.values()) {
        for await (const copy of session.values()) sizes.push((await copy.getFile()).size);
      }
      return sizes.sort((a, b) => a - b);
    }).catch((error) => String(error));
    const expected = files.map(([file]) => {
      const out = path.join(scratch, 'served-fixed');
      spawnSync(path.resolve(path.dirname(program), 'tarvok-fix'), [file, out]);
      return fs.statSync(out).size;
    }).sort((a, b) => a - b);
    check(JSON.stringify(copies) === JSON.stringify(expected), 'served, the page writes each fixed copy into a file of its own',
      `${JSON.stringify(copies)}, expected ${JSON.stringify(expected)}`);
  } finally {
    await page.goto(pageUrl);
    servedFrom = null;
    server.close();
  }
}

// The damage marks of a damaged fixture: one for each report and each
// unknown element in its dump; reading goes on only at elements of the
// intact file; a click on the first report mark selects its report line,
// whose pane gives the mark's offset.
async function checkMarks(makeDamaged, file, intact) {
  await pick([file]);
  const dump = programDump([file]).toString('utf8').split('\n');
  const marks = await mapMarks();
  const total = (kind) => marks.filter((mark) => mark.damage === kind).reduce((sum, mark) => sum + mark.count, 0);
  const reports = dump.filter((text) => text.startsWith('[report]')).length;
  // Elements the dump does not know but the format's specifications define are not marked.
  const unknown = dump.filter((text, k) => text.startsWith('unknown element') &&
    !schemaIds.has(BigInt(dump[k + 1].replace(/^.* 0x/, '0x')))).length;
  // Where 16 bytes were inserted (".inserted-"), the elements after them
  // stand 16 bytes later.
  const shifts = path.basename(file).includes('.inserted-') ? [0, 16] : [0];
  const starts = new Set(headerWalk(makeDamaged, intact).flatMap((element) => shifts.map((k) => element.offset + k)));
  const resumed = marks.filter((mark) => mark.damage === 'resumed');
  const name = path.basename(file);
  check(total('report') === reports && total('unknown') === unknown && resumed.every((mark) => starts.has(mark.start)),
    `${name}: its damage marks`, `${total('report')} reports (${reports} in the dump), ${total('unknown')} unknown (${unknown}), ` +
    `resumed at ${resumed.map((mark) => mark.start).join(', ') || 'none'}`);
  const report = marks.find((mark) => mark.damage === 'report');
  if (!report) return;
  const pane = await afterClick(() => page.$eval('#map > div[data-damage="report"]', (div) => div.click()));
  const line = dump[pane.selected] ?? '';
  check(line.startsWith('[report]') && pane.offset === report.start && pane.hex === fileHex(file, report.start, 256),
    `${name}: a click on a report mark`, `line ${pane.selected} "${line}", offset ${pane.offset} (the mark's: ${report.start})`);
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

if (bench) {
  // Each file three times (once when over 100 MB), alternating with the
  // program writing its dump to a file; medians. The dumps of files over
  // 100 MB are not downloaded to be compared (that of 300 MB is 6.8 GB).
  for (const file of rest) {
    const large = fs.statSync(file).size > 100e6;
    const pageSeconds = [];
    const programSeconds = [];
    let status = '';
    let state = '';
    for (let run = 0; run < (large ? 1 : 3); run += 1) {
      programSeconds.push(programDump([file], true));
      const result = await pick([file]);
      pageSeconds.push(result.seconds);
      status = result.status;
      state = result.state;
    }
    const same = large ? state === 'done' : (await download()).equals(programDump([file]));
    const p = median(pageSeconds);
    const n = median(programSeconds);
    console.log(`${path.basename(file)}: page ${p.toFixed(3)} s (${status}), program ${n.toFixed(3)} s, ${(p / n).toFixed(2)}x; ` +
      `renderer peak ${rendererPeakMb().toFixed(0)} MB; ${same ? (large ? 'done, not compared' : 'same dump') : 'DIFFERENT DUMP'}`);
    if (same) passed += 1;
    else failed += 1;
  }
} else {
  const [dataDir, hostileDir, makeDamaged] = rest;
  const fixtures = (folder) => fs.readdirSync(path.join(dataDir, folder)).filter((name) => /\.(webm|mkv|mks)$/.test(name)).sort()
    .map((name) => path.join(dataDir, folder, name));
  const media = fixtures('real');
  await samePage('every real fixture, in one pick', media);
  await checkSearch(media, ['Cluster(  master)', '(    uint):1', 'webm', 'SimpleBlock(  binary):...x1', 'fonud in <Video>']);
  await checkFold(media, 'Segment(  master):');
  await samePage('every damaged fixture, in one pick', fixtures('damaged'));
  await samePage('a cut file', media.filter((file) => file.includes('.cut-middle.')).slice(0, 1));
  // The longest runs, in Chromium only.
  const large = firefox ? null : makeLargeFile(path.join(scratch, 'big.mkv'));
  if (!firefox) {
    for (const name of ['deep-unknown-200k.mkv', 'empty-masters-500k.mkv', 'zeros-64mib.mkv']) {
      await samePage(`hostile: ${name}`, [path.join(hostileDir, name)]);
    }
    await samePage('a sparse file of 5 GiB', [large]);
  }

  // Where things lie: maps, panes and damage marks.
  for (const name of ['vp9-opus.webm', 'live.webm', 'blockgroups.mkv']) {
    const file = path.join(dataDir, 'real', name);
    const walk = headerWalk(makeDamaged, file);
    await checkMap(name, file, walk);
    await checkDetail(name, file, walk);
  }
  await checkSchemaName(path.join(dataDir, 'real', 'chapters-ffmpeg.mkv'));
  if (!firefox) await checkMap('a sparse file of 5 GiB', large, largeFileWalk(large));
  await checkMapOfEachFile(path.join(dataDir, 'real', 'vp9-opus.webm'), path.join(dataDir, 'real', 'live.webm'));
  for (const file of fixtures('damaged')) {
    const intact = path.join(dataDir, 'real', path.basename(file).replace(/\..*\./, '.'));
    await checkMarks(makeDamaged, file, intact);
  }

  // What is wrong with a file, beside its map.
  await checkFindings(path.join(dataDir, 'check', 'crc.flipped-payload.mkv'), true);
  if (!firefox) {
    await checkManyFindings(path.join(hostileDir, 'ebml-damaged-ids-1m.mkv'));
    await checkFixedVideo();
  }
  await checkPageFix(path.join(dataDir, 'real', 'browser-vp8-opus.webm'), 'a live recording');
  await checkPageFix(path.join(dataDir, 'damaged', 'vp9-opus.zero-hole.webm'), 'a damaged file');
  await checkServedPageFix([[path.join(dataDir, 'real', 'browser-vp8-opus.webm'), 'a live recording'],
    [path.join(dataDir, 'damaged', 'vp9-opus.zero-hole.webm'), 'a damaged file']]);
  await checkFindings(path.join(dataDir, 'check', 'vp9-opus.index-off-by-one.webm'));
  // Inside Chapters, which the page shows as the dump does, passed over.
  await checkFindings(path.join(dataDir, 'check', 'chapters-ffmpeg.title.mkv'));
  await checkFindings(path.join(dataDir, 'real', 'live.webm'));
  await checkFindings(path.join(dataDir, 'damaged', 'vp9-opus.zero-hole.webm'), true);
  await checkFindings(path.join(dataDir, 'real', 'vp9-opus.webm'));
  await checkFindingMarks(path.join(dataDir, 'check', 'crc.flipped-payload.mkv'));
  await checkFindingMarks(path.join(dataDir, 'damaged', 'vp9-opus.zero-hole.webm'));

  // Over 256 MiB the dump does not verify CRC-32s: #verify does, and then
  // the findings are the program's.
  const bigFilm = makeFilm(path.join(scratch, 'big-film.mkv'), 300);
  await checkPageFix(bigFilm, 'a recording of 300 MiB');
  await pick([bigFilm]);
  const unverified = await page.$eval('#findings', (panel) => ({ button: !!panel.querySelector('#verify'), text: panel.textContent }));
  check(unverified.button && /not verified/.test(unverified.text), 'a file over 256 MiB offers #verify', unverified.text.slice(0, 80));
  await page.evaluate(() => { document.body.dataset.state = 'idle'; });
  await page.click('#verify');
  await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 120000, polling: 20 });
  const verifiedPanel = await page.$eval('#findings', (panel) => ({ button: !!panel.querySelector('#verify'), state: document.body.dataset.state }));
  check(verifiedPanel.state === 'done' && !verifiedPanel.button, 'verifying its CRC-32s ends done, without #verify', JSON.stringify(verifiedPanel));
  await checkFindingsShown(bigFilm, 'its verified findings');
}
if (!bench && !firefox) {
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

// The map of one file: a bar scaled to its size in bytes, with the top
// level in one lane and each Segment's children in the lane below, and a
// mark at each place where the reader met damage, named by its finding,
// and at each CRC-32, Cue or Seek that is wrong. Regions too narrow to
// see are grouped with their narrow neighbours, and marks that share a
// few pixels are grouped, so that a file of any size draws a few hundred
// children at most and every mark stays visible.
import { kReport, kUnknown, kResumed } from './codes.js';

const kMinWidth = 3;  // px: narrower regions are grouped
const kColours = [
  ['EBML', '#8e6cc1'], ['Segment', '#b9c4d0'], ['SeekHead', '#e0a040'], ['Info', '#4aa3a0'], ['Tracks', '#3f7fc0'],
  ['Cluster', '#5aa05a'], ['Cues', '#c0843f'], ['Tags', '#a0a040'], ['Attachments', '#b06080'], ['Chapters', '#7070b0'],
  ['Void', '#d8d8d8'], ['unknown', '#404040'],
];
const kOtherColour = '#9a9a9a';
const kClusterShade = '#2f7a2f';  // every other Cluster
const kDamageNames = { [kReport]: 'report', [kUnknown]: 'unknown element', [kResumed]: 'reading went on' };
const kDamageKinds = { [kReport]: 'report', [kUnknown]: 'unknown', [kResumed]: 'resumed' };
const colourOf = new Map(kColours);

const plural = (n, one) => `${n.toLocaleString('en')} ${one}${n === 1 ? '' : 's'}`;

export class FileMap {
  // box: #places, which holds #map-file, #map and #legend; onPick(kind,
  // record) is told of a click on a region or mark, with the file's index
  // of its line's record ('tree' or 'diagnostics'); onPickOffset(offset) of
  // a click on the mark of a finding that has no record (crc, cues, seek).
  constructor(box, onPick, onPickOffset) {
    this.box = box;
    this.map = box.querySelector('#map');
    this.label = box.querySelector('#map-file');
    this.onPick = onPick;
    this.shown = null;
    this.findingKinds = [];  // the engine's name of each kind of finding, by its code in the marks
    const legend = box.querySelector('#legend');
    this.kinds = document.createElement('span');  // the kinds of the marks shown
    this.kinds.className = 'kinds';
    for (const [name, colour] of [...kColours, ['damage', '#d00']]) {
      const item = document.createElement('span');
      item.textContent = name;
      item.style.setProperty('--swatch', colour);
      legend.appendChild(item);
    }
    legend.appendChild(this.kinds);
    this.map.addEventListener('click', (event) => {
      const child = event.target.closest('#map > div');
      if (!child) return;
      if (child.dataset.finding !== undefined) onPickOffset(Number(child.dataset.start));
      else this.onPick(child.dataset.recordKind, Number(child.dataset.record));
    });
    window.addEventListener('resize', () => this.draw());
  }

  // Shows the map of places (a file's FilePlaces) with names, the element
  // name of each definition, by code; null hides it.
  show(places, names) {
    this.shown = places;
    this.names = names;
    this.draw();
  }

  draw() {
    const places = this.shown;
    this.box.hidden = !places;
    if (!places) return;
    const scale = (this.map.clientWidth || 1) / Math.max(places.file.size, 1);
    const fragment = document.createDocumentFragment();
    const regions = this.drawRegions(fragment, places, scale);
    const kinds = new Set();
    const marks = this.drawMarks(fragment, places, scale, kinds) + this.drawFindings(fragment, places, scale, kinds);
    this.kinds.textContent = kinds.size > 0 ? `marks: ${[...kinds].sort().join(', ')}` : '';
    this.label.textContent = `[${places.file.name}] ${plural(places.file.size, 'byte')}, ` +
      `${plural(regions, 'region')}, ${plural(marks, 'damage mark')}`;
    this.map.replaceChildren(fragment);
  }

  // Each lane's regions come in order: a region at least kMinWidth wide
  // stands alone; narrower neighbours make a group until it is that wide.
  // Returns how many regions there are.
  drawRegions(fragment, places, scale) {
    const open = [null, null];  // each lane's group under way
    const clusters = [0, 0];
    let count = 0;
    const close = (lane) => {
      const group = open[lane];
      open[lane] = null;
      if (!group) return;
      const name = group.names.size === 1 ? [...group.names][0] : [...group.names].join(' + ');
      const div = this.child(group.start, group.end, scale);
      div.dataset.lane = lane;
      div.dataset.name = name;
      div.dataset.end = group.end;
      div.dataset.recordKind = group.code === 0 ? 'diagnostics' : 'tree';
      div.dataset.record = group.record;
      if (group.count > 1) div.dataset.count = group.count;
      const colour = colourOf.get(name) ?? kOtherColour;
      div.style.background = name === 'Cluster' && clusters[lane]++ % 2 === 1 ? kClusterShade : colour;
      div.title = `${group.count > 1 ? plural(group.count, 'element') + ': ' : ''}${name}\n` +
        `offset ${group.start}\nsize ${group.end - group.start} bytes`;
      fragment.appendChild(div);
    };
    places.forEachRegion((code, lane, start, end, record) => {
      count += 1;
      const wide = (end - start) * scale >= kMinWidth;
      if (wide) close(lane);
      open[lane] ??= { code, start, record, end, count: 0, names: new Set() };
      const group = open[lane];
      group.end = end;
      group.count += 1;
      group.names.add(this.nameOf(code));
      if (wide || (end - group.start) * scale >= kMinWidth) close(lane);
    });
    close(0);
    close(1);
    return count;
  }

  // Marks of a kind in the same kMinWidth pixels make one mark, at the first
  // of them in the file: however many there are, the map draws a few
  // hundred. Returns how many marks there are.
  drawMarks(fragment, places, scale, kinds) {
    const findings = places.findings ?? [];
    const buckets = new Map();
    let count = 0;
    places.forEachMark((kind, offset, record, finding) => {
      count += 1;
      const key = `${Math.floor(offset * scale / kMinWidth)} ${kind} ${finding}`;
      const bucket = buckets.get(key);
      if (!bucket) {
        buckets.set(key, { kind, finding, offset, record, count: 1, offsets: [offset] });
        return;
      }
      bucket.count += 1;
      if (bucket.offsets.length < 8) bucket.offsets.push(offset);
      if (offset < bucket.offset) Object.assign(bucket, { offset, record });
    });
    for (const bucket of buckets.values()) {
      const div = this.child(bucket.offset, bucket.offset, scale);
      div.dataset.damage = kDamageKinds[bucket.kind];
      div.dataset.recordKind = bucket.kind === kResumed ? 'tree' : 'diagnostics';
      div.dataset.record = bucket.record;
      if (bucket.count > 1) div.dataset.count = bucket.count;
      // The kind that the engine gave the mark's damage; the words of its
      // finding where one lies, or resumes, exactly there.
      const kind = this.findingKinds[bucket.finding] ?? null;
      div.dataset.kind = kind ?? kDamageKinds[bucket.kind];
      const finding = kind && findingAt(findings, kind, bucket.offset);
      kinds.add(div.dataset.kind);
      div.title = (finding ? `${finding.message}\n` : '') +
        bucket.offsets.map((offset) => `${kDamageNames[bucket.kind]} at offset ${offset}`).join('\n') +
        (bucket.count > 8 ? `\n\u2026 ${plural(bucket.count, 'mark')} here` : '');
      fragment.appendChild(div);
    }
    return count;
  }

  // A mark at each error that the reader's marks do not show: a wrong
  // CRC-32 (on its master's region), Cue or Seek, an element against the
  // format's rules.
  drawFindings(fragment, places, scale, kinds) {
    let count = 0;
    const marked = new Set();
    places.forEachMark((kind, offset) => marked.add(offset));
    for (const finding of places.findings ?? []) {
      if (finding.severity !== 'error' || marked.has(finding.offset)) continue;
      const div = this.child(finding.offset, finding.offset, scale);
      div.dataset.kind = finding.kind;
      div.dataset.finding = '';
      div.title = `${finding.message}\noffset ${finding.offset}`;
      kinds.add(finding.kind);
      fragment.appendChild(div);
      count += 1;
    }
    return count;
  }

  child(start, end, scale) {
    const div = document.createElement('div');
    div.dataset.start = start;
    div.style.left = (start * scale).toFixed(2) + 'px';
    if (end > start) div.style.width = Math.max((end - start) * scale, 1).toFixed(2) + 'px';
    return div;
  }

  nameOf(code) { return (code !== 0 && this.names[code]) || 'unknown'; }
}

// The finding of kind that lies, or resumes, exactly at offset: the words of
// a mark's damage. Its index of findings is made once per list of them.
const findingIndexes = new WeakMap();
function findingAt(findings, kind, offset) {
  let index = findingIndexes.get(findings);
  if (!index) {
    index = new Map();
    for (const f of findings) {
      for (const at of [f.offset, f.resume]) {
        const key = `${f.kind} ${at}`;
        if (at !== null && !index.has(key)) index.set(key, f);
      }
    }
    findingIndexes.set(findings, index);
  }
  return index.get(`${kind} ${offset}`) ?? null;
}

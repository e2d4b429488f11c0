// The map of one file: a bar scaled to its size in bytes, with the top
// level in one lane and each Segment's children in the lane below, and a
// mark at each place where the reader met damage. Regions too narrow to
// see are grouped with their narrow neighbours, and marks that share a
// pixel are grouped, so that a file of any size draws a few hundred
// children at most and every mark stays visible.
import { kReport, kUnknown, kResumed } from './places.js';

const kMinWidth = 3;  // px: narrower regions are grouped
const kSegmentName = 'Segment';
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
  // of its line's record ('tree' or 'diagnostics').
  constructor(box, onPick) {
    this.box = box;
    this.map = box.querySelector('#map');
    this.label = box.querySelector('#map-file');
    this.onPick = onPick;
    this.shown = null;
    const legend = box.querySelector('#legend');
    for (const [name, colour] of [...kColours, ['damage', '#d00']]) {
      const item = document.createElement('span');
      item.textContent = name;
      item.style.setProperty('--swatch', colour);
      legend.appendChild(item);
    }
    this.map.addEventListener('click', (event) => {
      const child = event.target.closest('#map > div');
      if (child) this.onPick(child.dataset.kind, Number(child.dataset.record));
    });
    window.addEventListener('resize', () => this.draw());
  }

  // Shows the map of places (a file's FilePlaces) with names, the element
  // name of each definition code from 0x20 on; null hides it.
  show(places, names) {
    this.shown = places;
    this.names = names;
    this.draw();
  }

  draw() {
    const places = this.shown;
    this.box.hidden = !places;
    if (!places) return;
    const size = Math.max(places.file.size, 1);
    this.label.textContent = `[${places.file.name}] ${plural(places.file.size, 'byte')}, ` +
      `${plural(places.regions.length, 'region')}, ${plural(places.marks.length, 'damage mark')}`;
    const width = this.map.clientWidth || 1;
    const scale = width / size;
    const fragment = document.createDocumentFragment();
    for (const [lane, regions] of this.lanes(places.regions).entries()) {
      let clusters = 0;
      for (const group of groups(regions, scale)) {
        const name = this.groupName(group);
        const div = this.child(group[0].start, group[group.length - 1].end, scale);
        div.dataset.lane = lane;
        div.dataset.name = name;
        div.dataset.end = group[group.length - 1].end;
        div.dataset.kind = group[0].code === 0 ? 'diagnostics' : 'tree';
        div.dataset.record = group[0].record;
        if (group.length > 1) div.dataset.count = group.length;
        const colour = colourOf.get(name) ?? kOtherColour;
        div.style.background = name === 'Cluster' && clusters++ % 2 === 1 ? kClusterShade : colour;
        div.title = `${group.length > 1 ? plural(group.length, 'element') + ': ' : ''}${name}\n` +
          `offset ${group[0].start}\nsize ${group[group.length - 1].end - group[0].start} bytes`;
        fragment.appendChild(div);
      }
    }
    for (const group of markGroups(places.marks, scale)) {
      const mark = group[0];
      const div = this.child(mark.offset, mark.offset, scale);
      div.dataset.damage = kDamageKinds[mark.kind];
      div.dataset.kind = mark.kind === kResumed ? 'tree' : 'diagnostics';
      div.dataset.record = mark.record;
      if (group.length > 1) div.dataset.count = group.length;
      div.title = group.map((each) => `${kDamageNames[each.kind]} at offset ${each.offset}`).slice(0, 8).join('\n') +
        (group.length > 8 ? `\n\u2026 ${plural(group.length, 'mark')} here` : '');
      fragment.appendChild(div);
    }
    this.map.replaceChildren(fragment);
  }

  child(start, end, scale) {
    const div = document.createElement('div');
    div.dataset.start = start;
    div.style.left = (start * scale).toFixed(2) + 'px';
    if (end > start) div.style.width = Math.max((end - start) * scale, 1).toFixed(2) + 'px';
    return div;
  }

  nameOf(code) { return code === 0 ? 'unknown' : this.names[code - 0x20] ?? 'unknown'; }

  groupName(group) {
    const names = [...new Set(group.map((region) => this.nameOf(region.code)))];
    return names.length === 1 ? names[0] : names.join(' + ');
  }

  // The top level (lane 0) and the children of each Segment (lane 1), each
  // by start. Regions arrive as they end: children before their Segment.
  lanes(regions) {
    const sorted = regions.slice().sort((a, b) => a.start - b.start);
    const lanes = [[], []];
    let segmentEnd = -1;
    for (const region of sorted) {
      if (region.start < segmentEnd) {
        lanes[1].push(region);
      } else {
        lanes[0].push(region);
        if (this.nameOf(region.code) === kSegmentName) segmentEnd = region.end;
      }
    }
    return lanes;
  }
}

// Consecutive regions narrower than kMinWidth, grouped until the group is
// wide enough; wide ones stand alone.
function groups(regions, scale) {
  const out = [];
  let group = [];
  for (const region of regions) {
    if ((region.end - region.start) * scale >= kMinWidth) {
      if (group.length > 0) out.push(group);
      group = [];
      out.push([region]);
      continue;
    }
    group.push(region);
    if ((region.end - group[0].start) * scale >= kMinWidth) {
      out.push(group);
      group = [];
    }
  }
  if (group.length > 0) out.push(group);
  return out;
}

// Marks of a kind that lie within kMinWidth pixels of the first, grouped.
function markGroups(marks, scale) {
  const sorted = marks.slice().sort((a, b) => a.kind - b.kind || a.offset - b.offset);
  const out = [];
  for (const mark of sorted) {
    const last = out[out.length - 1];
    if (last && last[0].kind === mark.kind && (mark.offset - last[0].offset) * scale < kMinWidth) last.push(mark);
    else out.push([mark]);
  }
  return out;
}

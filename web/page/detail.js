// The selected line's place in its file: for an element, its offset, its
// head read again from the file (ID, the lengths of its ID and size fields,
// its data size) and its first bytes; for a folded run, where its first
// element begins and its last ends; for a report or an unknown element,
// where the reader met it. Only the bytes shown are read, never an
// element's whole data.
import { kSchemaNames } from './schema-names.js';

const kShownBytes = 256;
const kHeadBytes = 12;  // an ID of up to 4 bytes and a size field of up to 8

// The length of the variable-length number whose first byte is first, or 0.
function vintLength(first) {
  for (let length = 1; length <= 8; length += 1) if (first & (0x100 >> length)) return length;
  return 0;
}

// The element head at the start of bytes: { idLength, id, sizeLength, size }
// (size null when unknown), or null when the bytes hold none.
export function readHead(bytes) {
  const idLength = bytes.length > 0 ? vintLength(bytes[0]) : 0;
  if (idLength === 0 || idLength > 4 || bytes.length <= idLength) return null;
  const sizeLength = vintLength(bytes[idLength]);
  if (sizeLength === 0 || bytes.length < idLength + sizeLength) return null;
  let size = bytes[idLength] & (0xff >> sizeLength);
  let allOnes = size === 0xff >> sizeLength;
  for (let i = 1; i < sizeLength; i += 1) {
    const byte = bytes[idLength + i];
    size = size * 256 + byte;
    allOnes &&= byte === 0xff;
  }
  return { idLength, id: hex(bytes.subarray(0, idLength), ''), sizeLength, size: allOnes ? null : size };
}

const hex = (bytes, separator = ' ') => Array.from(bytes, (byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(separator);
const text = (bytes) => Array.from(bytes, (byte) => (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : '.')).join('');

async function readBytes(file, from, to) {
  return new Uint8Array(await file.slice(from, Math.min(to, file.size)).arrayBuffer());
}

export class Detail {
  constructor(element) {
    this.element = element;
    this.token = 0;
  }

  clear(message) {
    this.token += 1;
    for (const name of ['offset', 'size', 'count']) delete this.element.dataset[name];
    this.element.textContent = message;
  }

  // Shows line (its text lineText) at place ({ file, kind, offset, extent }
  // or null when its file has no places: a path line, an empty line, or a
  // tree that memory did not allow).
  async show(lineText, place) {
    const token = ++this.token;
    const box = this.element;
    for (const name of ['offset', 'size', 'count']) delete box.dataset[name];
    const rows = [['line', lineText.trim() || '(empty)']];
    if (!place) {
      this.render(rows, null);
      return;
    }
    const { file, kind, unknown, offset, extent } = place;
    box.dataset.offset = offset;
    rows.push(['file', file.file.name]);
    rows.push([kind === 'diagnostics' ? 'met at offset' : 'offset', offset.toLocaleString('en')]);
    let claimed = null;  // bytes from offset on that the line stands for
    if (kind === 'tree' && extent !== undefined) {
      const count = /\.\.\.x(\d+)$/.exec(lineText);
      if (count) box.dataset.count = count[1];
      box.dataset.size = extent;
      claimed = extent;
      rows.push(['elements', count ? Number(count[1]).toLocaleString('en') : '?']);
      rows.push(['last ends at', (offset + extent).toLocaleString('en')]);
      rows.push(['bytes', extent.toLocaleString('en')]);
    }
    const head = readHead(await readBytes(file.file, offset, offset + kHeadBytes));
    if (token !== this.token) return;
    const isElement = kind === 'tree' || unknown;
    if (head && isElement && extent === undefined) {
      rows.push(['ID', head.id]);
      // What the dump's dictionary lacks, the format's schema may name.
      if (unknown && kSchemaNames.has(head.id)) rows.push(['schema name', kSchemaNames.get(head.id)]);
      rows.push(['ID length', head.idLength]);
      rows.push(['size length', head.sizeLength]);
      rows.push(['data size', head.size === null ? 'unknown' : head.size.toLocaleString('en')]);
      if (head.size !== null) {
        claimed = head.idLength + head.sizeLength + head.size;
        box.dataset.size = claimed;
        rows.push(['claims', `${claimed.toLocaleString('en')} bytes, to ${(offset + claimed).toLocaleString('en')}`]);
      }
    }
    const shown = Math.min(kShownBytes, claimed ?? kShownBytes);
    const bytes = await readBytes(file.file, offset, offset + shown);
    if (token !== this.token) return;
    this.render(rows, bytes);
  }

  render(rows, bytes) {
    const list = document.createElement('dl');
    for (const [name, value] of rows) {
      const term = document.createElement('dt');
      term.textContent = name;
      const description = document.createElement('dd');
      description.textContent = String(value);
      list.append(term, description);
    }
    const parts = [list];
    if (bytes) {
      const title = document.createElement('div');
      title.textContent = `first ${bytes.length} bytes`;
      const hexBox = document.createElement('div');
      hexBox.className = 'hex';
      hexBox.textContent = hex(bytes);
      const textBox = document.createElement('div');
      textBox.className = 'text';
      textBox.textContent = text(bytes);
      parts.push(title, hexBox, textBox);
    }
    this.element.replaceChildren(...parts);
    this.element.dataset.ready = this.token;
  }
}

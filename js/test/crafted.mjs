// Crafted EBML files for the tests of the npm package and of the web page.
import fs from 'node:fs';

const bigEndian8 = (value) => {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64BE(BigInt(value));
  return bytes;
};
const size8 = (value) => Buffer.concat([Buffer.from([0x01]), bigEndian8(value).subarray(1)]);
const ebml = Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0x84, 0x42, 0x82, 0x81, 0x78]);

/** A sparse file over 4 GiB: a SimpleBlock of 5 GiB (a hole), then a Cluster and values past 32 bits. */
export function makeLargeFile(file) {
  const uint8 = (id, value) => Buffer.concat([Buffer.from([id, 0x88]), bigEndian8(value)]);
  const block = 5 * 2 ** 30;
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

/** groups empty BlockGroups in one Cluster: two lines of dump each. */
export function makeGroups(file, groups) {
  const cluster = Buffer.concat([Buffer.from([0x1f, 0x43, 0xb6, 0x75]), size8(2 * groups)]);
  fs.writeFileSync(file, Buffer.concat([ebml, cluster, Buffer.alloc(2 * groups, Buffer.from([0xa0, 0x80]))]));
  return file;
}

const unknownSize = Buffer.from([0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff]);

// A sparse film of blocks of 1 MiB (holes but for the block's head: track 1,
// a keyframe) in a Cluster of unknown size, after a Tracks that declares
// track 1: a read of many seeks, each a round trip to the browser.
export function makeFilm(file, blocks) {
  const tracks = Buffer.from([0x16, 0x54, 0xae, 0x6b, 0x88, 0xae, 0x86, 0xd7, 0x81, 0x01, 0x83, 0x81, 0x01]);
  const head = Buffer.concat([ebml, Buffer.from([0x18, 0x53, 0x80, 0x67]), unknownSize, tracks,
    Buffer.from([0x1f, 0x43, 0xb6, 0x75]), unknownSize, Buffer.from([0xe7, 0x81, 0x00])]);
  const descriptor = fs.openSync(file, 'w');
  let at = fs.writeSync(descriptor, head);
  for (let i = 0; i < blocks; i += 1) {
    at += fs.writeSync(descriptor, Buffer.concat([Buffer.from([0xa3]), size8(1 << 20)]), 0, 9, at);
    fs.writeSync(descriptor, Buffer.from([0x81, 0x00, 0x00, 0x80]), 0, 4, at);
    at += 1 << 20;
  }
  fs.closeSync(descriptor);
  fs.truncateSync(file, at);
  return file;
}


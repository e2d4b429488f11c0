#!/usr/bin/env bash
# Makes damaged copies of real fixtures under damaged/ with
# make_damaged, each damage aimed at a known place, writes the golden dump
# beside each with tarvok, and records in damaged/blocks.txt the blocks that
# the intact file holds, that tarvok shows, how many of those are not
# blocks of the intact file (by the offsets that bench/places prints and
# make_damaged's header walk lists), and the blocks that mkvinfo shows.
#
#   tests/data/make-damaged-fixtures.sh [BUILD_DIR]   (default: build; needs
#                                                     bench/make_damaged and
#                                                     bench/places in it, and
#                                                     mkvtoolnix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build}")
tarvok=$build/tarvok
damage=$build/bench/make_damaged
places=$build/bench/places
mkdir -p "$here/damaged"
cd "$here/damaged"

# The last SimpleBlock of the third of five Clusters (at 2893) claims 64
# bytes more: it runs past its Cluster's end.
"$damage" flip ../real/vp9-opus.webm vp9-opus.flipped-size.webm 1 2893 6
# 512 bytes lost from inside the second Cluster (at 1977) past the third
# one's head (at 2442): the Segment finds the fourth (at 2915).
"$damage" hole ../real/vp9-opus.webm vp9-opus.zero-hole.webm 1 2048 512
# The same hole where the Segment and every Cluster are of unknown size.
"$damage" hole ../real/recorder.webm recorder.zero-hole.webm 1 2048 512
# 16 random bytes over the fourth Cluster's first block header.
"$damage" garbage ../real/vp9-opus.webm vp9-opus.garbage.webm 1 2925
# The third of five Clusters' ID begins 3F instead of 1F: 3F 43 B6 reads as
# a 3-byte ID in a Segment of unknown size, with a 2-byte size (75 41) of
# 13,633 bytes.
"$damage" cluster-id ../real/live.webm live.cluster-id.webm 1 1891 0x3F
# The first of two Clusters' size shrinks by 8: its last BlockGroup is cut,
# and the Segment reads on inside that group's Block, where 21 85 2C reads
# as a 3-byte ID with a size of 49 bytes.
"$damage" cluster-size ../real/gst.mkv gst.cluster-size.mkv 1 3820 3
# The Segment's 8-byte size field begins 81 instead of 01: a 1-byte size of 1.
"$damage" segment-size ../real/vp9-opus.webm vp9-opus.segment-size.webm 1 36 63
# 512 zero bytes in the only Cluster of a file of BlockGroups (at 8000):
# the Cluster searches after the hole and finds the next BlockGroup.
"$damage" hole ../real/blockgroups.mkv blockgroups.zero-hole.mkv 1 8000 512
# Bit 3 of the size of a SimpleBlock amid 401 small audio blocks (at 3642):
# it shrinks from 14 bytes to 6, and the Cluster reads on inside its data.
"$damage" flip ../real/opus-small-blocks.webm opus-small-blocks.flipped-size.webm 1 3642 3
# The file's first bytes lost, where its EBML header stands: the top level
# finds the Segment that follows and reads on there. The header's ID zeroed
# (a zero byte at 0); its size byte zeroed (at 4); its ID replaced by 4A BC
# 01 FF, an unknown ID whose 8-byte size claims far past the file's end, in
# a live recording whose Segment is of unknown size.
"$damage" header ../real/vp9-opus.webm vp9-opus.header-zeroed.webm 1 0
"$damage" header ../real/full.mkv full.header-size.mkv 1 1
"$damage" header ../real/live.webm live.header-id.webm 1 2

# Live recordings (a Segment and Clusters of unknown size) whose Cluster
# reads on inside a block after one flipped size bit, and takes payload for
# elements: Chromium's, its video in BlockGroups, bit 3 of the size of the
# BlockGroup at 220 (the Cluster then meets an element it does not know
# whose claim ends where no sound head begins); ffmpeg's live WebM, bit 3
# of the size of the SimpleBlock at 1797.
"$damage" flip ../real/browser-vp8-opus.webm browser-vp8-opus.blockgroup-size.webm 1 220 3
"$damage" flip ../real/recorder.webm recorder.flipped-size.webm 1 1797 3

# After damage, reading goes on only at what is really there. A hole of
# 4,096 zero bytes in Firefox's recording (Clusters of unknown size, at
# 101,381): the search after it passes over bytes of a VP8 frame that once
# read as a BlockGroup swallowing the rest (239 of 245 blocks shown, 223
# before). 16 bytes inserted into ffmpeg's H.264 file (seed 7): at 20,201,
# inside a Cluster, whose end then falls 16 bytes short, where an element
# unknown to the dictionary holds the next Cluster's head (its blocks were
# shown loose in the Segment before); at 6,587, where they read as an
# element that cannot stand in a Cluster of known size (every block shown,
# 349 of 373 before). Inserted bytes move every offset after them, so that
# blocks.txt counts the blocks after them as not in the file.
"$damage" hole ../real/firefox-vp8-opus.webm firefox-vp8-opus.hole.webm 1 101381 4096
"$damage" insert ../real/ffmpeg-h264-aac.mkv ffmpeg-h264-aac.inserted-head.mkv 7 20201 16
"$damage" insert ../real/ffmpeg-h264-aac.mkv ffmpeg-h264-aac.inserted-stray.mkv 7 6587 16

tarvok_blocks() { grep -E '^ +(SimpleBlock|Block)\(' "$1" | sed 's/.*\.\.\.x//' | paste -sd+ | bc; }
mkvinfo_blocks() { mkvinfo -v "$1" | grep -cE '^\| *\+ (Simple block|Block):' || true; }
block_offsets() { awk '$3 == "SimpleBlock" || $3 == "Block" { print $1 }' | sort; }
not_in_file() { comm -23 <("$places" "$1" | block_offsets) <("$damage" list "$2" | block_offsets) | wc -l; }
echo "# file intact-blocks tarvok-blocks tarvok-blocks-not-in-file mkvinfo-blocks" > blocks.txt
for file in *.webm *.mkv; do
  "$tarvok" "$file" > "$file.dump"
  intact=../real/${file%%.*}.${file##*.}
  echo "$file $(tarvok_blocks "$intact.dump") $(tarvok_blocks "$file.dump") $(not_in_file "$file" "$intact")" \
    "$(mkvinfo_blocks "$file")" >> blocks.txt
done
cat blocks.txt

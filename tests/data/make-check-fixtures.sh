#!/usr/bin/env bash
# Makes the fixtures of tarvok-check under check/: an ffmpeg-muxed Matroska
# file (ffmpeg writes a CRC-32 first in every top-level element and
# Cluster), the same with one byte of a block's payload flipped, and a WebM
# whose Cues and SeekHead each point one byte off. Then writes, beside every
# fixture under real/, damaged/ and check/, its golden findings (.check)
# with the given build's tarvok-check, and beside those of check/ their
# golden dumps with its tarvok. Review the findings before committing them.
#
#   tests/data/make-check-fixtures.sh [BUILD_DIR]   (default: build; needs
#                                                   ffmpeg, and make_damaged
#                                                   in BUILD_DIR/bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build}")
cd "$here/check"

ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x24:rate=5:duration=1 \
  -f lavfi -i sine=frequency=440:duration=1:sample_rate=48000 -c:v libx264 -preset ultrafast -b:v 20k \
  -c:a libopus -b:a 8k -fflags +bitexact -cluster_time_limit 250 crc.mkv

# The data byte of the element named name (the count-th of them, from 1)
# that is last of its data: offset, size-field offset, length and data size
# come from make_damaged's list.
last_data_byte() {
  "$build/bench/make_damaged" list "$1" | awk -v name="$2" -v count="$3" \
    '$3 == name && ++seen == count { print $4 + $5 + $6 - 1; exit }'
}
# Adds to the byte at offset of file.
add_to_byte() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
path, offset, delta = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = bytearray(open(path, 'rb').read())
data[offset] = (data[offset] + delta) % 256
open(path, 'wb').write(data)
PY
}

# A byte in the middle of the first block of the second Cluster (at 0.2 s).
cp crc.mkv crc.flipped-payload.mkv
block=$("$build/bench/make_damaged" list crc.mkv | awk '$3 == "Cluster" && ++n == 2 { c = 1; next } c && $3 == "SimpleBlock" { print $4 + $5 + int($6 / 2); exit }')
add_to_byte crc.flipped-payload.mkv "$block" 1

# The first Cue's CueClusterPosition and the last Seek's SeekPosition (the
# Cues) one more than they should be.
cp ../real/vp9-opus.webm vp9-opus.index-off-by-one.webm
add_to_byte vp9-opus.index-off-by-one.webm "$(last_data_byte ../real/vp9-opus.webm CueClusterPosition 1)" 1
add_to_byte vp9-opus.index-off-by-one.webm "$(last_data_byte ../real/vp9-opus.webm SeekPosition 4)" 1

# The Cues (after the Clusters, which the SeekHead announces) against the
# block they point at: the CueTime one more than the block's time, and the
# CueRelativePosition one byte past the block.
cp ../real/vp9-opus.webm vp9-opus.cue-time.webm
add_to_byte vp9-opus.cue-time.webm "$(last_data_byte ../real/vp9-opus.webm CueTime 1)" 1
cp ../real/vp9-opus.webm vp9-opus.cue-relative.webm
add_to_byte vp9-opus.cue-relative.webm "$(last_data_byte ../real/vp9-opus.webm CueRelativePosition 1)" 1

# The first chapter's title "One" made "Onf": inside Chapters, which the
# dump passes over and the check and the fix enter, whose CRC-32 then fails.
python3 - ../real/chapters-ffmpeg.mkv chapters-ffmpeg.title.mkv <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
title = data.index(b'One', data.index(b'\x10\x43\xa7\x70'))
data[title + 2] += 1
open(sys.argv[2], 'wb').write(data)
PY

for file in crc.mkv crc.flipped-payload.mkv vp9-opus.index-off-by-one.webm vp9-opus.cue-time.webm \
  vp9-opus.cue-relative.webm chapters-ffmpeg.title.mkv; do
  "$build/tarvok" "$file" > "$file.dump"
done
cd "$here"
for file in real/* damaged/* check/*; do
  case $file in *.dump | *.check | *.txt) continue ;; esac
  (cd "$(dirname "$file")" && "$build/tarvok-check" "$(basename "$file")" > "$(basename "$file").check" || true)
done

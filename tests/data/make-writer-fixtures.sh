#!/usr/bin/env bash
# Makes the fixtures of two more writers under real/: GStreamer's webmmux
# (streamable, a live file of unknown sizes) and matroskamux (seekable), and
# Chromium's MediaRecorder (WebM VP8+Opus and VP9, Matroska H.264 where
# offered). Cuts each short, writes the golden dumps with the tarvok given as
# $1 (default: build/tarvok) and the block counts to real/writers.txt.
# Needs gstreamer1.0-tools, gstreamer1.0-plugins-good, chromium, ffmpeg,
# mkvtoolnix, and `npm ci` run in web/test (for puppeteer-core).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tarvok=$(realpath "${1:-$here/../../build/tarvok}")
cd "$here/real"

# Two seconds of 32x24 video at 10 frames a second, a keyframe every
# second (so a Cluster every second), and a tone in Opus or Vorbis.
video='videotestsrc num-buffers=20 ! video/x-raw,width=32,height=24,framerate=10/1 ! vp8enc target-bitrate=20000 keyframe-max-dist=10 ! queue'
tone='audiotestsrc num-buffers=50 samplesperbuffer=1920 ! audio/x-raw,rate=48000 ! audioconvert'
gst() { gst-launch-1.0 -q -e "$@" > /dev/null; }
# shellcheck disable=SC2086 # the pipelines are words on purpose
gst webmmux name=mux streamable=true ! filesink location=gst-live.webm $video ! mux. $tone ! opusenc bitrate=8000 ! queue ! mux.
# shellcheck disable=SC2086
gst matroskamux name=mux ! filesink location=gst.mkv $video ! mux. $tone ! vorbisenc ! queue ! mux.

node "$here/../../web/test/record-fixtures.mjs" .

made=(gst-live.webm gst.mkv $(ls browser-*.webm browser-*.mkv 2>/dev/null | grep -v '\.cut-'))
source "$here/fixture-steps.sh"
cut_copies "${made[@]}"
for file in "${made[@]}"; do write_dumps "$file" "${file%.*}".cut-*."${file##*.}"; done
block_counts "${made[@]}" > writers.txt
cat writers.txt

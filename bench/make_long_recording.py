#!/usr/bin/env python3
"""Makes a long live recording from a short real one, for bench/fix: the
short one's EBML header, Info and Tracks, then its Clusters again and again,
each written as a browser's MediaRecorder writes it (unknown size, the
Timecode first) with its Timecode moved on by the short one's length, until
the file reaches SIZE bytes. The blocks are the real ones, so that players
and other muxers read the result as media.

    bench/make_long_recording.py PLACES SHORT OUT SIZE
    (PLACES: bench/places of a build, which lists where the short one's elements lie)
"""
import subprocess
import sys

places, short, out, size = sys.argv[1], sys.argv[2], sys.argv[3], int(float(sys.argv[4]))
data = open(short, 'rb').read()
elements = []
for line in subprocess.run([places, short], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = line.split()
    if fields[0] in ('report', 'resumed'):
        continue
    elements.append((int(fields[0]), int(fields[1]), fields[2], int(fields[3])))
elements.sort(key=lambda e: (e[0], e[1]))  # places lists each element at its end
segment = next(e for e in elements if e[2] == "Segment")
top = [e for e in elements if e[1] == 1 and e[0] > segment[0]]
clusters = []
timecodes = {}
for offset, level, name, end in elements:
    if level == 1 and name == 'Cluster':
        clusters.append([offset, end, []])
    elif level == 2 and clusters and offset < clusters[-1][1]:
        if name == 'Timecode':
            value = data[offset + 2:end]
            timecodes[clusters[-1][0]] = int.from_bytes(value, 'big')
        else:
            clusters[-1][2].append((offset, end))
length = max(timecodes.values()) + 1000  # the short one's length, in ticks (ms), and a second
with open(out, 'wb') as f:
    f.write(data[:segment[0]])
    f.write(bytes([0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF]))
    for offset, level, name, end in top:
        if name in ('Info', 'Tracks'):
            f.write(data[offset:end])
    written = f.tell()
    round_ = 0
    while written < size:
        for offset, end, children in clusters:
            timecode = timecodes.get(offset, 0) + round_ * length
            piece = bytearray([0x1F, 0x43, 0xB6, 0x75, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF])
            piece += bytes([0xE7, 0x88]) + timecode.to_bytes(8, 'big')
            for start, stop in children:
                piece += data[start:stop]
            f.write(piece)
            written += len(piece)
        round_ += 1
print(f'{out}: {written} bytes, {round_} rounds of {len(clusters)} Clusters')

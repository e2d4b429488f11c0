# Steps shared by the fixture scripts, sourced with the working folder set
# to real/ and $tarvok set to the program that writes the golden dumps.

# Cut copies of each file: inside the EBML header, in the middle, and one
# byte short of the end.
cut_copies() {
  local file size base ext
  for file in "$@"; do
    size=$(stat -c %s "$file")
    base=${file%.*} ext=${file##*.}
    head -c 20 "$file" > "$base.cut-header.$ext"
    head -c $((size / 2)) "$file" > "$base.cut-middle.$ext"
    head -c $((size - 1)) "$file" > "$base.cut-last.$ext"
  done
}

# The golden dump beside each file.
write_dumps() {
  local file
  for file in "$@"; do "$tarvok" "$file" > "$file.dump"; done
}

# One line per file: ffprobe's packets (frames: laced blocks count several
# times), mkvinfo's blocks and the blocks in tarvok's folded runs; stops
# when the last two differ.
block_counts() {
  local file packets blocks dumped
  echo "# file ffprobe-packets mkvinfo-blocks tarvok-blocks"
  for file in "$@"; do
    packets=$(ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$file" | paste -sd+ | bc)
    blocks=$(mkvinfo -v "$file" | grep -cE '^\| *\+ (Simple block|Block):')
    dumped=$(grep -E '^ +(SimpleBlock|Block)\(' "$file.dump" | sed 's/.*\.\.\.x//' | paste -sd+ | bc)
    [ "$blocks" = "$dumped" ] || { echo "$file: mkvinfo counts $blocks blocks, tarvok $dumped" >&2; return 1; }
    echo "$file $packets $blocks $dumped"
  done
}

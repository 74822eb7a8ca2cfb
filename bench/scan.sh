#!/usr/bin/env bash
# Scan: 500 sessions x 3 playlists x 200 segments (300,000 entries, .ts files of one byte:
# an empty one counts as missing), every session missing one segment, so recmux reads,
# checks and skips everything. Compared with the floor: listing the folder and reading every
# playlist byte.
source "$(dirname "$0")/lib.sh"
dir=$WORK/scan-1byte  # a new name: an older folder of empty files is not reused
if [ ! -f "$dir/.complete" ]; then
  rm -rf "$dir"; mkdir -p "$dir"
  awk -v dir="$dir" 'BEGIN {
    for (s = 1; s <= 500; s++) {
      sid = sprintf("s%04d", s)
      for (p = 0; p < 3; p++) {
        pre = (p == 0) ? sid "_cam_" : "bak" (p - 1) "_" sid "_cam_"
        pl = dir "/" ((p == 0) ? sid "_cam.m3u8" : "bak" (p - 1) "_" sid "_cam.m3u8")
        print "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0" > pl
        for (i = 0; i < 200; i++) {
          t = p * 400 + i * 2
          name = sprintf("%s2026121510%02d%02d000.ts", pre, int(t / 60), t % 60)
          print "#EXTINF:2.000000,\n" name > pl
          if (!(p == 2 && i == 199)) print name   # the last segment of every session is missing
        }
        print "#EXT-X-ENDLIST" > pl
        close(pl)
      }
    }
  }' | (cd "$dir" && xargs sh -c 'for f; do printf G >"$f"; done' sh)
  touch "$dir/.complete"
fi
entries=300000
echo "scan: $(ls -f "$dir" | grep -c '\.ts$') segment files, $(ls "$dir" | grep -c '\.m3u8$') playlists, $entries segment entries"
compare "recmux" "cd '$dir' && '$RECMUX' -inputPath='$dir/'" \
        "floor (ls -f + cat)" "ls -f '$dir' >/dev/null && cat '$dir'/*.m3u8 >/dev/null"
kb=()
for ((i = 0; i < RUNS; i++)); do kb+=("$(peak_kb "$RECMUX" -inputPath="$dir/")"); done
m=$(printf '%s\n' "${kb[@]}" | median)
echo "recmux peak RSS median $(printf '%.0f' "$m") KiB (runs: ${kb[*]}) = $(awk -v k="$m" -v n=$entries 'BEGIN { printf "%.0f", k * 1024 / n }') bytes per segment entry"

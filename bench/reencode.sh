#!/usr/bin/env bash
# Re-encode: a 60-second 640x360 session joined with -concatM3u8 (re-encoding), against the
# same ffmpeg runs by hand; also seconds of work per media second.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/gen.sh"
w=$WORK/reencode
if [ ! -f "$w/.complete" ]; then
  rm -rf "$w"; mkdir -p "$w"
  make_session "$w/in" e1 30 2 640x360
  touch "$w/.complete"
fi
need_ffmpeg "$w"; mkdir -p "$w/out"
export -f by_hand concat_list
out=$(compare "recmux" "cd '$w' && '$RECMUX' -inputPath=in/ -outputPath=out/ -concatM3u8" \
              "ffmpeg by hand" "cd '$w' && by_hand in out e1 -c:a aac -c:v libx264")
echo "$out"
t=$(echo "$out" | awk '/^recmux/ { print $3; exit }')
echo "recmux: $(awk -v t="$t" 'BEGIN { printf "%.3f", t / 60 }') s per media second"

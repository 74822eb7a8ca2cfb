#!/usr/bin/env bash
# Whole folder: 20 sessions of 10 one-second segments, copy mode: the tool's wall time against
# the same ffmpeg runs by hand, session after session.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/gen.sh"
w=$WORK/folder
if [ ! -f "$w/.complete" ]; then
  rm -rf "$w"; mkdir -p "$w"
  for s in $(seq -w 1 20); do make_session "$w/in" "f$s" 10 1 320x240; done
  touch "$w/.complete"
fi
need_ffmpeg "$w"; mkdir -p "$w/out"
export -f by_hand concat_list
compare "recmux (20 sessions)" "cd '$w' && '$RECMUX' -inputPath=in/ -outputPath=out/ -concatM3u8 -disableTranscoding" \
        "ffmpeg by hand" "cd '$w' && for s in \$(seq -w 1 20); do by_hand in out f\$s -c copy; done"

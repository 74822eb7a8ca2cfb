#!/usr/bin/env bash
# Remux: one session of 300 two-second 1280x720 segments joined with -concatM3u8
# -disableTranscoding, against the same ffmpeg runs (probe, then concat of the same list) done
# by hand, and, as the peer figure, against ffmpeg reading the playlist itself.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/gen.sh"
w=$WORK/remux
if [ ! -f "$w/.complete" ]; then
  rm -rf "$w"; mkdir -p "$w"
  make_session "$w/in" r1 300 2 1280x720
  touch "$w/.complete"
fi
need_ffmpeg "$w"; mkdir -p "$w/out"
export -f by_hand concat_list
compare "recmux" "cd '$w' && '$RECMUX' -inputPath=in/ -outputPath=out/ -concatM3u8 -disableTranscoding" \
        "ffmpeg by hand" "cd '$w' && by_hand in out r1 -c copy"
compare "recmux" "cd '$w' && '$RECMUX' -inputPath=in/ -outputPath=out/ -concatM3u8 -disableTranscoding" \
        "peer: ffmpeg -i playlist" "cd '$w/in' && ../ffmpeg -y -i r1_cam.m3u8 -c copy ../out/peer.mp4"

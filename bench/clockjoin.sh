#!/usr/bin/env bash
# The join by the recording's own clock: what a recmux run and its join cost against ffmpeg
# reading the playlist itself, on three recordings in 2 s segments: 600 s of 1280x720 at
# 25 fps in 300 files, 2 h at 1 fps in 3,600 files (320x240), and the first with a lost
# segment (joined with -ignoreNotExist: a filler splits the run). Run by hand:
#
#   bash bench/clockjoin.sh [RUNS]
#   OLD=/path/to/older/recmux bash bench/clockjoin.sh          # and an older build's run
#   REENCODE=1 RECORDINGS="e360 30 2 640x360 25" bash bench/clockjoin.sh
#   BOUNDS="50 100 200 450 900" bash bench/clockjoin.sh       # run sizes through the list
#
# Compared alternately, per recording: recmux's whole run (and OLD's); its join alone (the
# command it logs, re-run on the list and run files it wrote, kept by a wrapper around
# ffmpeg for one run); and the playlist input (`ffmpeg -i PLAYLIST` with the join's codec
# arguments). With BOUNDS, also joins of the recording's segments through concat lists of
# runs of each size, and the whole recording read directly as one run. Prints the medians
# and the ratios to the playlist input. RECORDINGS lists others ("SID SEGMENTS SECONDS SIZE
# FPS [lost]", separated by ";"); REENCODE=1 joins without -disableTranscoding.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/gen.sh"
RUNS=${1:-$RUNS}
RECORDINGS=${RECORDINGS:-hd 300 2 1280x720 25; fps1 3600 2 320x240 1; hd 300 2 1280x720 25 lost}
mode=(-disableTranscoding) kind=copy codecs="-c copy"
[ "${REENCODE:-0}" = 1 ] && mode=() kind=re-encoded codecs="-c:a aac -c:v libx264"
w=$WORK/copyjoin

echo "load: $(uptime | sed 's/.*load average/load average/')"
IFS=';' read -r -a recordings <<<"$RECORDINGS"
for rec in "${recordings[@]}"; do
  read -r sid count seconds size fps lost <<<"$rec"
  src=$w/$sid
  if [ ! -f "$src/.complete" ]; then
    rm -rf "$src"
    make_recording "$src/in" "$sid" "$count" "$seconds" "$size" "$fps"
    touch "$src/.complete"
  fi
  d=$src extra=()
  if [ -n "$lost" ]; then
    # The same segments, linked, less the one in the middle.
    d=$w/$sid-lost extra=(-ignoreNotExist)
    if [ ! -d "$d/in" ]; then
      mkdir -p "$d/in"
      ln "$src/in/"* "$d/in/"
      rm "$d/in/$(grep -v '^#' "$src/in/${sid}_cam.m3u8" | sed -n "$((count / 2))p")"
    fi
  fi
  rm -rf "$d/out" "$d/keep" "$d/kept"; mkdir -p "$d/out" "$d/keep"

  # One run through a wrapper that keeps a hard-linked copy of the work folder (lists, run
  # files, fillers) as the join starts; put back under its name, the join can be re-run.
  rm -f "$d/ffmpeg"  # a link to the installed ffmpeg: never write through it
  cat >"$d/ffmpeg" <<WRAP
#!/bin/sh
prev=
for a in "\$@"; do
  if [ "\$prev" = -i ]; then
    case \$a in *.recmux-*) f=\${a#concatf:}; cp -al "\$(dirname "\$f")" "$d/keep/" ;; esac
  fi
  prev=\$a
done
exec $(command -v ffmpeg) "\$@"
WRAP
  chmod +x "$d/ffmpeg"
  (cd "$d" && "$RECMUX" -inputPath=in/ -outputPath=out/ "${mode[@]}" "${extra[@]}" 2>log.txt) || true
  need_ffmpeg "$d"
  read -r -a args < <(sed -n 's/.*concat\.cpp:[0-9]*: ffmpeg \[\(.*\)\]$/\1/p' "$d/log.txt" | tail -n 1)
  kept=$(ls -d "$d/keep/".recmux-* 2>/dev/null | tail -n 1)
  if ((${#args[@]} == 0)) || [ -z "$kept" ] || [ ! -s "$d/out/${sid}_cam_0.mp4" ]; then
    echo "$sid: the tool's run failed (see $d/log.txt)" >&2
    exit 1
  fi
  # recmux clears out/ of work folders as it starts: the kept one moves to kept/, and the
  # join's arguments and files name it there.
  work=out/$(basename "$kept")
  mv "$kept" "$d/kept"
  sed -i "s#$work/#kept/#g" "$d/kept/"*.txt
  # The join as logged, writing out/join.mp4.
  join="./ffmpeg ${args[*]:0:${#args[@]}-1} out/join.mp4"
  join=${join//$work\//kept/}

  echo
  echo "== $sid${lost:+ (lost segment)} ($kind): $count segments of $seconds s, $size, $fps fps; $RUNS runs of each, alternating"
  echo "   join: $join"
  old=() bounds=()
  [ -n "${OLD:-}" ] && old=("older build (whole run)" "cd '$d' && '$OLD' -inputPath=in/ -outputPath=out/ ${mode[*]} ${extra[*]} 2>/dev/null")
  if [ -n "${BOUNDS:-}" ] && [ -z "$lost" ]; then
    awk -v dir="$d" '!/^#/ && NF { print "file:" dir "/in/" $0 }' "$d/in/${sid}_cam.m3u8" >"$d/out/all.txt"
    awk -F'[:,]' '/^#EXTINF:/ { x = $2; next } /^#/ || /^$/ { next } { print x }' "$d/in/${sid}_cam.m3u8" >"$d/out/lengths.txt"
    bounds+=("one run, read directly" "cd '$d' && ./ffmpeg -nostdin -y -f mpegts -protocol_whitelist file,concatf -i concatf:$d/out/all.txt $codecs out/b.mp4")
    for n in $BOUNDS; do
      paste -d' ' "$d/out/all.txt" "$d/out/lengths.txt" | awk -v n="$n" -v p="$d/out/run${n}_" '
        { i = int((NR - 1) / n); f = sprintf("%s%04d.txt", p, i); print $1 > f; sum[i] += $2; last = i }
        END { for (k = 0; k <= last; k++) { printf "file '\''concatf:%s%04d.txt'\''\n", p, k
                if (k) print "option codec_whitelist none\noption seekable 0"; printf "duration %f\n", sum[k] } }' >"$d/out/list$n.txt"
      bounds+=("runs of $n" "cd '$d' && ./ffmpeg -nostdin -y -f concat -safe 0 -protocol_whitelist file,concatf -i out/list$n.txt $codecs out/b.mp4")
    done
  fi
  alternate "${old[@]}" \
            "recmux (whole run)" "cd '$d' && '$RECMUX' -inputPath=in/ -outputPath=out/ ${mode[*]} ${extra[*]} 2>/dev/null" \
            "join alone" "cd '$d' && $join </dev/null" \
            "${bounds[@]}" \
            "playlist input" "cd '$d' && ./ffmpeg -nostdin -y -i in/${sid}_cam.m3u8 $codecs out/playlist.mp4 </dev/null"
  P=${MEDIAN_WALL[playlist input]} PC=${MEDIAN_CPU[playlist input]}
  echo "ratio to the playlist input: whole run wall $(ratio "${MEDIAN_WALL[recmux (whole run)]}" "$P"), cpu $(ratio "${MEDIAN_CPU[recmux (whole run)]}" "$PC");" \
       "join alone wall $(ratio "${MEDIAN_WALL[join alone]}" "$P"), cpu $(ratio "${MEDIAN_CPU[join alone]}" "$PC")"
  [ -n "${OLD:-}" ] && echo "older build to the playlist input: wall $(ratio "${MEDIAN_WALL[${old[0]}]}" "$P"), cpu $(ratio "${MEDIAN_CPU[${old[0]}]}" "$PC")"
  for ((i = 0; i < ${#bounds[@]}; i += 2)); do
    echo "${bounds[$i]} to the playlist input: wall $(ratio "${MEDIAN_WALL[${bounds[$i]}]}" "$P"), cpu $(ratio "${MEDIAN_CPU[${bounds[$i]}]}" "$PC")"
  done
  printf 'lengths: recmux %s s, its join alone %s s, playlist input %s s\n' \
    "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$d/out/${sid}_cam_0.mp4")" \
    "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$d/out/join.mp4")" \
    "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$d/out/playlist.mp4")"
  rm -rf "$d/keep" "$d/kept" "$d/out"
done

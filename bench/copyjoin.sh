#!/usr/bin/env bash
# Copy join: what a -disableTranscoding run costs against ffmpeg reading the playlist itself
# (`ffmpeg -i playlist.m3u8 -c copy`), on two recordings: 600 s of 1280x720 at 25 fps and
# 3,600 segments at 1 fps, both in 2 s segments. Run by hand:
#
#   bash bench/copyjoin.sh [RUNS]
#   RECORDINGS="s720 60 2 1280x720 25; s240 150 2 320x240 25" bash bench/copyjoin.sh
#   REENCODE=1 RECORDINGS="e360 30 2 640x360 25" bash bench/copyjoin.sh
#
# Compared alternately, per recording: the tool's whole run (and an older build's, OLD=PATH);
# its two ffmpeg runs on their own, as the tool logs them: the probe of the first segment, and
# the join of a list in the tool's form (every entry after the first told to skip decoding and
# to read the file once, with -safe 0); the join of a plain list of the same files and lengths
# (file and duration lines only, as the tool wrote before); and the playlist input. Prints the
# ratios to the playlist input, the parts of the whole run, and whether the joins give the same
# MP4. RECORDINGS lists other recordings ("SID SEGMENTS SECONDS SIZE FPS", separated by ";");
# REENCODE=1 runs the tool without -disableTranscoding and times the re-encoding joins it logs
# (the playlist input then re-encodes with the same codec arguments); OPTIONS sets the
# per-entry options of the tool's form (KEY VALUE ...), to try others.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/gen.sh"
RUNS=${1:-$RUNS}
OPTIONS=${OPTIONS:-codec_whitelist none seekable 0}
RECORDINGS=${RECORDINGS:-hd 300 2 1280x720 25; fps1 3600 2 320x240 1}
mode=(-disableTranscoding) kind=copy
[ "${REENCODE:-0}" = 1 ] && mode=() kind=re-encoded
w=$WORK/copyjoin

# packet_sums MP4: checksums and timestamps of every packet, as ffmpeg reads them back.
packet_sums() { ffmpeg -nostdin -loglevel error -i "$1" -map 0 -c copy -f framemd5 - | grep -v '^#'; }

echo "load: $(uptime | sed 's/.*load average/load average/')"
IFS=';' read -r -a recordings <<<"$RECORDINGS"
for rec in "${recordings[@]}"; do
  read -r sid count seconds size fps <<<"$rec"
  d=$w/$sid
  if [ ! -f "$d/.complete" ]; then
    rm -rf "$d"
    make_recording "$d/in" "$sid" "$count" "$seconds" "$size" "$fps"
    touch "$d/.complete"
  fi
  need_ffmpeg "$d"
  rm -rf "$d/out"; mkdir -p "$d/out"

  # One run of the tool, for the commands it logs: "probe.cpp:N: ./ffmpeg -i SEGMENT" (the
  # probe) and "concat.cpp:N: ffmpeg [ARGS]" (the join, into its work folder, whence the MP4
  # is renamed into out/). The join is repeated with the same codec arguments on lists
  # written here.
  (cd "$d" && "$RECMUX" -inputPath=in/ -outputPath=out/ "${mode[@]}" 2>log.txt) || true
  probe=$(sed -n 's/.*\.cpp:[0-9]*: \(\.\/ffmpeg -i .*\)$/\1/p' "$d/log.txt" | head -n 1)
  read -r -a args < <(sed -n 's/.*\.cpp:[0-9]*: ffmpeg \[\(-y -f concat .*\)\]$/\1/p' "$d/log.txt" | head -n 1)
  mp4=out/$(basename "${args[-1]:-none}")
  if [ -z "$probe" ] || ((${#args[@]} == 0)) || [ ! -s "$d/$mp4" ]; then
    echo "$sid: the tool's run failed (see $d/log.txt)" >&2
    exit 1
  fi
  for i in "${!args[@]}"; do
    [ "${args[$i]}" = -i ] && list=${args[$((i + 1))]}
  done
  mv "$d/$mp4" "$d/out/tool.mp4"
  concat_list "$d/in" "$sid" >"$d/in/join_today.txt"
  concat_list_probed_once "$d/in" "$sid" $OPTIONS >"$d/in/join_candidate.txt"
  # The tool's arguments with its list swapped for the copy and without the output path; the
  # codec arguments are what follows the list.
  today="./ffmpeg ${args[*]}"
  today=${today/ $list / in/join_today.txt }
  today=${today% *}
  codecs=${today#*in/join_today.txt }
  candidate="./ffmpeg -y -f concat -safe 0 -i in/join_candidate.txt $codecs"

  echo
  echo "== $sid ($kind): $count segments of $seconds s, $size, $fps fps ($(du -sh "$d/in" | cut -f1)); $RUNS runs of each, alternating"
  echo "   tool's probe: $probe"
  echo "   plain list:   $today out/today.mp4"
  echo "   tool's form:  $candidate out/candidate.mp4"
  old=()
  [ -n "${OLD:-}" ] && old=("recmux, older build (whole run)" "cd '$d' && '$OLD' -inputPath=in/ -outputPath=out/ ${mode[*]} 2>/dev/null")
  alternate "${old[@]}" \
            "recmux (whole run)" "cd '$d' && '$RECMUX' -inputPath=in/ -outputPath=out/ ${mode[*]} 2>/dev/null" \
            "probe" "cd '$d' && $probe </dev/null >/dev/null 2>&1 || true" \
            "join, plain list" "cd '$d' && $today out/today.mp4 </dev/null" \
            "join, tool list" "cd '$d' && $candidate out/candidate.mp4 </dev/null" \
            "playlist input" "cd '$d' && ./ffmpeg -y -i in/${sid}_cam.m3u8 $codecs out/playlist.mp4 </dev/null"
  # The medians, in that order.
  W=("${MEDIAN_WALL[recmux (whole run)]}" "${MEDIAN_WALL[probe]}" "${MEDIAN_WALL[join, plain list]}" \
     "${MEDIAN_WALL[join, tool list]}" "${MEDIAN_WALL[playlist input]}")
  C=("${MEDIAN_CPU[recmux (whole run)]}" "${MEDIAN_CPU[probe]}" "${MEDIAN_CPU[join, plain list]}" \
     "${MEDIAN_CPU[join, tool list]}" "${MEDIAN_CPU[playlist input]}")
  echo "ratio to the playlist input:  whole run: wall $(ratio "${W[0]}" "${W[4]}"), cpu $(ratio "${C[0]}" "${C[4]}");" \
       "join, plain list: wall $(ratio "${W[2]}" "${W[4]}"), cpu $(ratio "${C[2]}" "${C[4]}");" \
       "join, tool list: wall $(ratio "${W[3]}" "${W[4]}"), cpu $(ratio "${C[3]}" "${C[4]}")"
  # The rest is the tool's own work (reading the folder, writing the list, starting ffmpeg)
  # and the noise between the runs.
  parts() {
    awk -v k="$1" -v t="$2" -v p="$3" -v j="$5" 'BEGIN {
      r = t - p - j
      printf "parts of the whole run (%s): probe %.2f s (%.0f%%), join %.2f s (%.0f%%), the rest %.2f s (%.0f%%)\n", k, p, 100 * p / t, j, 100 * j / t, r, 100 * r / t
    }'
  }
  parts wall "${W[@]}"
  parts cpu "${C[@]}"
  [ -n "${OLD:-}" ] && echo "whole run against the older build: wall $(ratio "${W[0]}" "${MEDIAN_WALL[${old[0]}]}"), cpu $(ratio "${C[0]}" "${MEDIAN_CPU[${old[0]}]}")"
  cmp -s "$d/out/tool.mp4" "$d/out/candidate.mp4" && same=yes || same=NO
  echo "the join of the tool's form gives the tool's MP4 byte for byte: $same"
  if cmp -s "$d/out/today.mp4" "$d/out/candidate.mp4"; then
    echo "the plain list's MP4 = the tool's form's: byte for byte"
  elif cmp -s <(packet_sums "$d/out/today.mp4") <(packet_sums "$d/out/candidate.mp4"); then
    echo "the plain list's MP4 and the tool's form's: the same packets and timestamps, other bytes differ"
  else
    echo "the plain list's MP4 and the tool's form's: DIFFERENT packets"
  fi
  rm -f "$d/in/join_today.txt" "$d/in/join_candidate.txt" "$d/log.txt"
done

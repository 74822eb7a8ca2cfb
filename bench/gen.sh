# Sample generation for the media benchmarks (sourced after lib.sh).

# make_session DIR SID COUNT SECONDS SIZE: one playlist SID_cam.m3u8 of COUNT segments of
# SECONDS each (audio and video, SIZE frames, 25 fps), named by their local start times.
make_session() {
  local dir=$1 sid=$2 count=$3 seconds=$4 size=$5 tmp i ms stamp
  tmp=$(mktemp -d)
  mkdir -p "$dir"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t $((count * seconds)) \
    -c:v libx264 -preset ultrafast -g $((25 * seconds)) -keyint_min $((25 * seconds)) \
    -sc_threshold 0 -pix_fmt yuv420p -c:a aac -ac 2 \
    -f hls -hls_time "$seconds" -hls_list_size 0 -hls_segment_filename "$tmp/s%05d.ts" "$tmp/x.m3u8"
  {
    echo "#EXTM3U"
    echo "#EXT-X-VERSION:3"
    echo "#EXT-X-TARGETDURATION:$seconds"
    for ((i = 0; i < count; i++)); do
      ms=$((i * seconds * 1000))
      stamp=$(printf '20261215%02d%02d%02d%03d' $((10 + ms / 3600000)) $((ms / 60000 % 60)) $((ms / 1000 % 60)) $((ms % 1000)))
      mv "$tmp/$(printf 's%05d' "$i").ts" "$dir/${sid}_cam_$stamp.ts"
      echo "#EXTINF:$seconds.000000,"
      echo "${sid}_cam_$stamp.ts"
    done
    echo "#EXT-X-ENDLIST"
  } >"$dir/${sid}_cam.m3u8"
  rm -rf "$tmp"
}

# concat_list DIR SID: the concat list that the tool writes for session SID, on stdout: each
# segment's file line and its duration line (its #EXTINF).
concat_list() {
  awk -F'[:,]' '/^#EXTINF:/ { d = $2; next } /^#/ || /^$/ { next } { printf "file '\''%s'\''\nduration %f\n", $0, d }' "$1/$2_cam.m3u8"
}

# by_hand DIR OUT SID CODEC...: the ffmpeg runs the tool makes for one session, from a shell:
# the probe of the first segment, then the join of the same list.
by_hand() {
  local dir=$1 out=$2 sid=$3
  shift 3
  local first
  first=$(grep -v '^#' "$dir/${sid}_cam.m3u8" | head -n 1)
  ./ffmpeg -i "$dir/$first" </dev/null >/dev/null 2>&1 || true
  concat_list "$dir" "$sid" >"$dir/hand_$sid.txt"
  ./ffmpeg -y -f concat -i "$dir/hand_$sid.txt" "$@" "$out/hand_${sid}.mp4" </dev/null >/dev/null 2>&1
  rm -f "$dir/hand_$sid.txt"
}

# make_recording DIR SID COUNT SECONDS SIZE FPS: one playlist SID_cam.m3u8 of COUNT segments of
# about SECONDS each (audio and video, SIZE frames, FPS frames a second, a keyframe every
# SECONDS), with the HLS muxer's own #EXTINF values; each segment is named by its start time,
# the sum of the lengths before it.
make_recording() {
  local dir=$1 sid=$2 count=$3 seconds=$4 size=$5 fps=$6 tmp line length ms=0 stamp
  tmp=$(mktemp -d)
  mkdir -p "$dir"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$fps" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t $((count * seconds)) \
    -c:v libx264 -preset ultrafast -g $((fps * seconds)) -keyint_min $((fps * seconds)) \
    -sc_threshold 0 -pix_fmt yuv420p -c:a aac -ac 2 \
    -f hls -hls_time "$seconds" -hls_list_size 0 -hls_segment_filename "$tmp/s%05d.ts" "$tmp/x.m3u8"
  {
    echo "#EXTM3U"
    echo "#EXT-X-VERSION:3"
    echo "#EXT-X-TARGETDURATION:$seconds"
    while read -r line; do
      case $line in
        '#EXTINF:'*) length=${line#'#EXTINF:'}; length=${length%%,*} ;;
        '#'* | '') ;;
        *)
          stamp=$(printf '20261215%02d%02d%02d%03d' $((10 + ms / 3600000)) $((ms / 60000 % 60)) $((ms / 1000 % 60)) $((ms % 1000)))
          mv "$tmp/$line" "$dir/${sid}_cam_$stamp.ts"
          echo "#EXTINF:$length,"
          echo "${sid}_cam_$stamp.ts"
          ms=$((ms + $(awk -v l="$length" 'BEGIN { printf "%d", l * 1000 + 0.5 }')))
          ;;
      esac
    done <"$tmp/x.m3u8"
    echo "#EXT-X-ENDLIST"
  } >"$dir/${sid}_cam.m3u8"
  rm -rf "$tmp"
}

# concat_list_probed_once DIR SID KEY VALUE...: the tool's list for session SID with an
# "option KEY VALUE" line for each pair on every entry after the first that has a duration
# line. The first entry keeps ffmpeg's full probe: the MP4's stream parameters come from it.
# An entry without a length is left as it is: ffmpeg places the next file by its measured
# length. Such a list needs -safe 0 (option lines are refused in safe mode).
concat_list_probed_once() {
  local dir=$1 sid=$2
  shift 2
  awk -F'[:,]' -v opts="$*" '
    BEGIN { n = split(opts, o, " ") }
    /^#EXTINF:/ { d = $2; next }
    /^#/ || /^$/ { next }
    {
      printf "file '\''%s'\''\n", $0
      if (k++ && d + 0 > 0) for (i = 1; i < n; i += 2) printf "option %s %s\n", o[i], o[i + 1]
      if (d + 0 > 0) printf "duration %f\n", d
      d = ""
    }' "$dir/${sid}_cam.m3u8"
}

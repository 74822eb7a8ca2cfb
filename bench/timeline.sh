#!/usr/bin/env bash
# Timeline: how closely the MP4 keeps the recording's timeline. Makes recordings of a marker
# source (a 0.1 s beep and one white frame at 1 s, 6 s, 11 s, ...) cut into 2 s segments by
# ffmpeg's HLS muxer and by GStreamer's hlssink2, joins them with each recmux binary given
# (default build/recmux) and prints, per case: the plan (sum of #EXTINF, or the session's
# planned timeline), the MP4's length and its difference from the plan, the markers found
# (beeps + flashes / expected), where the first and the last beep and flash land minus where
# the plan puts them (last - first is the drift; spread is the largest minus the smallest, in
# brackets without the first marker, which lies in the first segment),
# the largest beep-to-flash distance, the audio's holes and overlaps (count/seconds of steps
# between audio packets off the nominal 1024 samples) and the video frames (count/repeated).
#
#   bash bench/timeline.sh setup              # installs GStreamer from Debian (once)
#   SECONDS_LONG=300 bash bench/timeline.sh [RECMUX...]
#   CASES="ff-av ff-a" bash bench/timeline.sh
#
# Cases: ff-av, ff-a (audio only), s0 (strategy 0: an overlap cut and a 4 s gap filler),
# gst-av, gst-a, whole (ffmpeg's round_durations: version 2, whole-second #EXTINF for 2.08 s
# segments), whole-v3 (the same playlist relabelled version 3, so that its whole seconds are
# used as lengths). Each case is joined re-encoded (enc) and copied (copy).
set -euo pipefail
if [ "${1:-}" = setup ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
    gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav >/dev/null
  exit 0
fi
source "$(dirname "$0")/lib.sh"
LEN=${SECONDS_LONG:-300}
CASES=${CASES:-ff-av ff-a s0 gst-av gst-a whole whole-v3}
bins=("$@")
((${#bins[@]})) || bins=("$RECMUX")
w=$WORK/timeline-$LEN
mkdir -p "$w"

# source_file FILE SECONDS KIND [START]: the marker source from START seconds on, as lossless
# video (160x120, 25 fps, a test pattern) and PCM audio (48 kHz stereo); KIND av or a.
source_file() {
  local file=$1 len=$2 kind=$3 start=${4:-0} inputs=() codecs=()
  if [ "$kind" = av ]; then
    inputs+=(-f lavfi -i "testsrc2=size=160x120:rate=25,trim=start=$start,setpts=PTS-STARTPTS,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(mod(t+$start\\,5)\\,0.999\\,1.039)'")
    codecs+=(-c:v ffv1)
  fi
  inputs+=(-f lavfi -i "aevalsrc=exprs='if(between(mod(t+$start\\,5)\\,1\\,1.1)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:c=stereo")
  ffmpeg -nostdin -loglevel error -y "${inputs[@]}" -t "$len" "${codecs[@]}" -c:a pcm_s16le "$file"
}

# hls_ffmpeg SRC DIR KIND [FLAGS]: ffmpeg's HLS muxer, 2 s segments, into DIR/x.m3u8.
hls_ffmpeg() {
  local src=$1 dir=$2 kind=$3 flags=${4:-} v=()
  mkdir -p "$dir"
  [ "$kind" = av ] && v=(-c:v libx264 -preset veryfast -g "${GOP:-50}" -keyint_min "${GOP:-50}" -sc_threshold 0 -pix_fmt yuv420p)
  ffmpeg -nostdin -loglevel error -y -i "$src" "${v[@]}" -c:a aac -ac 2 -f hls -hls_time 2 \
    -hls_list_size 0 ${flags:+-hls_flags "$flags"} -hls_segment_filename "$dir/s%05d.ts" "$dir/x.m3u8"
}

# hls_gst SRC DIR KIND: GStreamer's hlssink2, 2 s segments, into DIR/x.m3u8.
hls_gst() {
  local src=$1 dir=$2 kind=$3 video=()
  mkdir -p "$dir"
  [ "$kind" = av ] && video=(d.video_0 ! queue ! avdec_ffv1 ! videoconvert ! video/x-raw,format=I420
                             ! x264enc key-int-max=50 speed-preset=veryfast ! h264parse ! h.video)
  # With audio alone, gst-launch 1.22 sometimes never returns after the end of the stream
  # (seen at 300 s): it is stopped once the playlist is complete.
  gst-launch-1.0 -q -e filesrc location="$src" ! matroskademux name=d "${video[@]}" \
    d.audio_0 ! queue ! audioconvert ! avenc_aac ! h.audio \
    hlssink2 name=h target-duration=2 max-files=0 playlist-length=0 \
    location="$dir/s%05d.ts" playlist-location="$dir/x.m3u8" >/dev/null &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null && ! grep -qs '^#EXT-X-ENDLIST' "$dir/x.m3u8"; do sleep 1; done
  sleep 1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -qs '^#EXT-X-ENDLIST' "$dir/x.m3u8"
}

# stamp MS: the 17-digit local start time MS milliseconds after 2026-12-15 10:00.
stamp() { printf '20261215%02d%02d%02d%03d' $((10 + $1 / 3600000)) $(($1 / 60000 % 60)) $(($1 / 1000 % 60)) $(($1 % 1000)); }

# session DIR IN NAME PREFIX START_MS: moves the segments of DIR/x.m3u8 into IN, named PREFIX
# + start time (the sum of the #EXTINF before them, from START_MS), and writes the playlist
# IN/NAME with the muxer's own header and #EXTINF lines.
session() {
  local dir=$1 in=$2 name=$3 prefix=$4 line ms=$5 pend="" n
  mkdir -p "$in"
  while IFS= read -r line; do
    case $line in
      "#EXTINF:"*) pend=${line#\#EXTINF:}; pend=${pend%%,*}; echo "$line" ;;
      "#"*|"") echo "$line" ;;
      *) n="$prefix$(stamp "$ms").ts"
         mv "$dir/$(basename "$line")" "$in/$n"; echo "$n"
         ms=$(awk -v m="$ms" -v d="$pend" 'BEGIN { printf "%d", m + d * 1000 + 0.5 }') ;;
    esac
  done <"$dir/x.m3u8" >"$in/$name"
}

# make_case CASE: the input folder $w/CASE/in and the plan $w/CASE/plan (seconds of the
# timeline; a stretch without recording is in $w/CASE/gaps as "FROM TO").
make_case() {
  local c=$1 d=$w/$1 kind=av
  [ -f "$d/.complete" ] && return 0
  rm -rf "$d"; mkdir -p "$d"
  case $c in ff-a|gst-a) kind=a ;; esac
  case $c in
    ff-av|ff-a)
      source_file "$d/src.mkv" "$LEN" "$kind"
      hls_ffmpeg "$d/src.mkv" "$d/hls" "$kind"
      session "$d/hls" "$d/in" T1_cam.m3u8 T1_cam_ 0 ;;
    gst-av|gst-a)
      source_file "$d/src.mkv" "$LEN" "$kind"
      hls_gst "$d/src.mkv" "$d/hls" "$kind"
      session "$d/hls" "$d/in" T1_cam.m3u8 T1_cam_ 0 ;;
    whole|whole-v3)
      source_file "$d/src.mkv" "$LEN" av
      GOP=52 hls_ffmpeg "$d/src.mkv" "$d/hls" av round_durations
      session "$d/hls" "$d/in" T1_cam.m3u8 T1_cam_ 0
      [ "$c" = whole-v3 ] && sed -i 's/^#EXT-X-VERSION:.*/#EXT-X-VERSION:3/' "$d/in/T1_cam.m3u8" ;;
    s0)
      # Main 0 to A+2 s, backup 0 from A+0.52 s (an overlap of 1.48 s: the main playlist's
      # last segment is cut to 0.52 s) to B+0.52 s, backup 1 from B+4.52 s (a 4 s gap) on.
      # The starts lie on the 25 fps frame grid, so that every flash is one whole frame.
      local a=$((LEN / 4 * 2 - 2)) b=$((LEN * 2 / 3))
      source_file "$d/m.mkv" $((a + 2)) av 0
      source_file "$d/b0.mkv" $((b - a)) av "$a.52"
      source_file "$d/b1.mkv" $((LEN - b - 4)) av "$((b + 4)).52"
      hls_ffmpeg "$d/m.mkv" "$d/hm" av; hls_ffmpeg "$d/b0.mkv" "$d/hb0" av; hls_ffmpeg "$d/b1.mkv" "$d/hb1" av
      session "$d/hm" "$d/in" T1_cam.m3u8 T1_cam_ 0
      session "$d/hb0" "$d/in" bak0_T1_cam.m3u8 bak0_T1_cam_ $((a * 1000 + 520))
      session "$d/hb1" "$d/in" bak1_T1_cam.m3u8 bak1_T1_cam_ $(((b + 4) * 1000 + 520))
      echo "$b.52 $((b + 4)).52" >"$d/gaps" ;;
  esac
  rm -rf "$d"/h* "$d"/*.mkv
  if [ "$c" = s0 ]; then echo "$LEN.52" >"$d/plan"
  else grep '^#EXTINF:' "$d/in/T1_cam.m3u8" | awk -F'[:,]' '{ s += $2 } END { printf "%.3f\n", s }' >"$d/plan"; fi
  touch "$d/.complete"
}

# markers FILE KIND: "beep T" and "flash T" lines, T in seconds of the MP4.
markers() {
  local f=$1 kind=$2 end y
  end=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  ffmpeg -nostdin -i "$f" -map 0:a:0 -af silencedetect=noise=-40dB:d=0.05 -f null - 2>&1 |
    awk -v e="$end" '/silence_end:/ { for (i = 1; i <= NF; i++) if ($i == "silence_end:" && $(i + 1) < e - 0.2) print "beep", $(i + 1) }'
  if [ "$kind" = av ]; then
    y=$(mktemp)
    ffmpeg -nostdin -i "$f" -map 0:v:0 -vf "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=$y" -f null - >/dev/null 2>&1
    awk -F'[ :=]+' '/^frame/ { t = $6 } /YAVG/ { if ($2 > 200 && !on) print "flash", t; on = $2 > 200 }' "$y"
    rm -f "$y"
  fi
}

# report NAME FILE PLAN KIND GAPS: one row of the table.
report() {
  local name=$1 f=$2 plan=$3 kind=$4 gaps=$5 len audio video="-" rep
  len=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  audio=$(ffprobe -v error -select_streams a:0 -show_entries packet=pts_time -of csv=p=0 "$f" |
    awk 'NR > 1 { d = $1 - p; n = 1024 / 48000; if (d > n + 0.002) { h += d - n; hn++ } else if (d < n - 0.002) { o += n - d; on++ } } { p = $1 }
      END { printf "%d/%.2fs %d/%.2fs", hn, h, on, o }')
  if [ "$kind" = av ]; then
    video=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$f")
    rep=$(ffmpeg -nostdin -loglevel error -i "$f" -map 0:v:0 -f framemd5 - | awk -F', *' '!/^#/ { if ($NF == last) r++; last = $NF } END { print r + 0 }')
    video="$video/$rep"
  fi
  markers "$f" "$kind" | sort -k2 -g | awk -v name="$name" -v plan="$plan" -v len="$len" -v audio="$audio" -v video="$video" -v gaps="$gaps" '
    # Marker k belongs at 1 + 5k s of the plan. The first of each kind is taken as k = 0;
    # the next one is k plus its distance from the one before in steps of 5 s (so a drift of
    # seconds, or markers missing in a gap, do not mix them up).
    { t = $2; if (!($1 in K)) K[$1] = 0; else K[$1] += int((t - T[$1]) / 5 + 0.5); T[$1] = t
      p = 1 + 5 * K[$1]; o = t - p
      if ($1 == "beep") { nb++; if (nb == 1) bf = o; bl = o; if (nb == 1 || o < bmin) bmin = o; if (nb == 1 || o > bmax) bmax = o; B[p] = t }
      else { nf++; if (nf == 1) ff = o; fl = o; if (nf == 1 || o < fmin) fmin = o; if (nf == 1 || o > fmax) fmax = o; F[p] = t }
      # The same without the first marker, which lies in the first segment: that segment'"'"'s
      # audio leads its video by less than the others'"'"' do, a one-time shift of the rest.
      if (K[$1] > 0) { n2[$1]++; if (n2[$1] == 1 || o < lo[$1]) lo[$1] = o; if (n2[$1] == 1 || o > hi[$1]) hi[$1] = o } }
    END {
      split(gaps, g, " "); want = 0
      for (p = 1; p + 0.1 < plan; p += 5) if (!(g[1] != "" && p >= g[1] && p < g[2])) want++
      bfmax = 0; for (p in B) if (p in F) { d = B[p] - F[p]; if (d < 0) d = -d; if (d > bfmax) bfmax = d }
      split(audio, a, " ")
      printf "%-20s plan %8.3f mp4 %8.3f diff %+7.3f | markers %3d+%3d/%3d | beep %+.3f..%+.3f spread %.3f (%.3f) | flash %+.3f..%+.3f spread %.3f (%.3f) | beep-flash %.3f | audio holes %s overlaps %s | video %s\n",
        name, plan, len, len - plan, nb, nf, want, bf, bl, bmax - bmin, hi["beep"] - lo["beep"], ff, fl, fmax - fmin, hi["flash"] - lo["flash"], bfmax, a[1], a[2], video }'
}

for c in $CASES; do
  make_case "$c"
  d=$w/$c; plan=$(cat "$d/plan"); gaps=$(cat "$d/gaps" 2>/dev/null || true)
  kind=av; case $c in ff-a|gst-a) kind=a ;; esac
  args=(-concatM3u8); [ "$c" = s0 ] || args+=(-concatStrategy=1)
  for b in "${bins[@]}"; do
    for mode in enc copy; do
      run=$d/run; rm -rf "$run"; mkdir -p "$run/out"
      ln -s "$d/in" "$run/in"; ln -sf "$(command -v ffmpeg)" "$run/ffmpeg"
      extra=(); [ "$mode" = copy ] && extra=(-disableTranscoding)
      (cd "$run" && "$b" -inputPath=in/ -outputPath=out/ "${args[@]}" "${extra[@]}" 2>"$run/log") || true
      f=$(ls "$run"/out/*.mp4 2>/dev/null | head -n 1)
      if [ -z "$f" ]; then echo "$c $mode $(basename "$b"): no MP4"; tail -n 3 "$run/log"; continue; fi
      report "$c $mode $(basename "$b")" "$f" "$plan" "$kind" "$gaps"
    done
  done
done

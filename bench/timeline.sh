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
# between audio packets off the nominal frame: 1024 samples, 1536 for AC-3) and the video
# frames (count/repeated); then the lines of `ffmpeg -v error` decoding the MP4 (in brackets
# those that are the null muxer's "non monotonically increasing dts", not decoding errors);
# for a case with a lost or unrecorded stretch, whether that stretch lies within one black
# span and within one silent span of the MP4 (0.1 s slack); for mixed, the MP4's video size
# and its decoded frames per size; last, the tool's exit status, the fillers it announced
# (made or not) and its lines about playlists of different shapes or segments lacking a
# stream.
#
#   bash bench/timeline.sh setup              # installs GStreamer from Debian (once)
#   SECONDS_LONG=300 bash bench/timeline.sh [RECMUX...]
#   CASES="ff-av ff-a" bash bench/timeline.sh
#
# Cases: ff-av, ff-a (audio only), s0 (strategy 0: an overlap cut and a 4 s gap filler),
# gst-av, gst-a, whole (ffmpeg's round_durations: version 2, whole-second #EXTINF for 2.08 s
# segments), whole-v3 (the same playlist relabelled version 3, so that its whole seconds are
# used as lengths), rounded-v3 (whole-v3 measured against the recorded length), exact-v2
# (round_durations on exact 2 s segments: #EXTINF:2, version 2, right as written),
# hevc-lost (HEVC + AAC), ac3-lost (H.264 + AC-3), fps1-lost (1 fps, 2 frames a segment):
# one middle segment deleted, still listed; audio-seg (one middle segment replaced by its
# own audio stream); the last four run with -ignoreNotExist. mixed: a main playlist of
# 640x360 at 25 fps for the first half, a backup (bak0_) of 320x240 at 30 fps for the second.
# Segments are named by their real start times, also where the #EXTINF are rounded.
# Each case is joined re-encoded (enc) and copied (copy).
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
CASES=${CASES:-ff-av ff-a s0 gst-av gst-a whole whole-v3 rounded-v3 exact-v2 hevc-lost ac3-lost mixed fps1-lost audio-seg}
bins=("$@")
((${#bins[@]})) || bins=("$RECMUX")
w=$WORK/timeline-$LEN
mkdir -p "$w"

# source_file FILE SECONDS KIND [START [SIZE [RATE]]]: the marker source from START seconds on,
# as lossless video (SIZE, default 160x120, RATE frames a second, default 25, a test pattern)
# and PCM audio (48 kHz stereo); KIND av or a.
source_file() {
  local file=$1 len=$2 kind=$3 start=${4:-0} size=${5:-160x120} rate=${6:-25} inputs=() codecs=()
  if [ "$kind" = av ]; then
    inputs+=(-f lavfi -i "testsrc2=size=$size:rate=$rate,trim=start=$start,setpts=PTS-STARTPTS,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(mod(t+$start\\,5)\\,0.999\\,1.039)'")
    codecs+=(-c:v ffv1)
  fi
  inputs+=(-f lavfi -i "aevalsrc=exprs='if(between(mod(t+$start\\,5)\\,1\\,1.1)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:c=stereo")
  ffmpeg -nostdin -loglevel error -y "${inputs[@]}" -t "$len" "${codecs[@]}" -c:a pcm_s16le "$file"
}

# hls_ffmpeg SRC DIR KIND [FLAGS]: ffmpeg's HLS muxer, 2 s segments, into DIR/x.m3u8. GOP
# (default 50) is the keyframe interval; VC (default "libx264 -preset veryfast") and AC
# (default aac) are the codecs with their options, split at blanks.
hls_ffmpeg() {
  local src=$1 dir=$2 kind=$3 flags=${4:-} v=() vc ac
  read -ra vc <<<"${VC:-libx264 -preset veryfast}"
  read -ra ac <<<"${AC:-aac}"
  mkdir -p "$dir"
  [ "$kind" = av ] && v=(-c:v "${vc[@]}" -g "${GOP:-50}" -keyint_min "${GOP:-50}" -sc_threshold 0 -pix_fmt yuv420p)
  ffmpeg -nostdin -loglevel error -y -i "$src" "${v[@]}" -c:a "${ac[@]}" -ac 2 -f hls -hls_time 2 \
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

# session DIR IN NAME PREFIX START_MS [REAL]: moves the segments of DIR/x.m3u8 into IN, named
# PREFIX + start time (the sum of the lengths before them, from START_MS), and writes the
# playlist IN/NAME with the muxer's own header and #EXTINF lines. The lengths are the #EXTINF
# of REAL when given (a playlist of the same segments with exact values), else DIR/x.m3u8's
# own: a recorder that rounds its #EXTINF still names its segments by its clock.
session() {
  local dir=$1 in=$2 name=$3 prefix=$4 line ms=$5 real=${6:-$1/x.m3u8} n i=0 lens
  mkdir -p "$in"
  mapfile -t lens < <(sed -n 's/^#EXTINF:\([^,]*\).*/\1/p' "$real")
  if [ "${#lens[@]}" -ne "$(grep -c '^#EXTINF:' "$dir/x.m3u8")" ]; then
    echo "session: $real and $dir/x.m3u8 list different numbers of segments" >&2; return 1
  fi
  while IFS= read -r line; do
    case $line in
      "#"*|"") echo "$line" ;;
      *) n="$prefix$(stamp "$ms").ts"
         mv "$dir/$(basename "$line")" "$in/$n"; echo "$n"
         ms=$(awk -v m="$ms" -v d="${lens[i]}" 'BEGIN { printf "%d", m + d * 1000 + 0.5 }'); i=$((i + 1)) ;;
    esac
  done <"$dir/x.m3u8" >"$in/$name"
}

# lose D HOW: takes from D/in the segment of T1_cam.m3u8 nearest its middle whose span holds a
# whole marker (1 + 5k s to 0.1 s later, so that a filler is told from the lost content), and
# writes its span (the sum of the #EXTINF before it, and after it) to D/gaps. HOW: rm deletes
# the file (the playlist still lists it); audio replaces it by its own audio stream alone.
lose() {
  local d=$1 how=$2 seg from to
  read -r seg from to < <(awk '
    /^#EXTINF:/ { sub(/^#EXTINF:/, ""); sub(/,.*/, ""); len = $0 + 0; next }
    /^#/ || $0 == "" { next }
    { name[n] = $0; start[n] = s; s += len; end[n] = s; n++ }
    END { best = -1
      for (i = 0; i < n; i++) {
        k = int((start[i] - 1) / 5); if (1 + 5 * k < start[i]) k++
        if (1 + 5 * k + 0.1 <= end[i] && (best < 0 || (i - n / 2) ^ 2 < (best - n / 2) ^ 2)) best = i }
      printf "%s %.3f %.3f\n", name[best], start[best], end[best] }' "$d/in/T1_cam.m3u8")
  case $how in
    rm) rm "$d/in/$seg" ;;
    audio) ffmpeg -nostdin -loglevel error -y -i "$d/in/$seg" -map 0:a -c copy "$d/a.ts"
           mv "$d/a.ts" "$d/in/$seg" ;;
  esac
  echo "$from $to" >"$d/gaps"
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
    whole|whole-v3|rounded-v3|exact-v2)
      # round_durations writes whole seconds and version 2; a second run of the same encode
      # without it gives the exact lengths, by which the segments are named.
      local gop=52; [ "$c" = exact-v2 ] && gop=50
      source_file "$d/src.mkv" "$LEN" av
      GOP=$gop hls_ffmpeg "$d/src.mkv" "$d/hls" av round_durations
      GOP=$gop hls_ffmpeg "$d/src.mkv" "$d/hx" av
      session "$d/hls" "$d/in" T1_cam.m3u8 T1_cam_ 0 "$d/hx/x.m3u8"
      case $c in whole-v3|rounded-v3) sed -i 's/^#EXT-X-VERSION:.*/#EXT-X-VERSION:3/' "$d/in/T1_cam.m3u8" ;; esac ;;
    hevc-lost|ac3-lost|fps1-lost|audio-seg)
      local how=rm
      if [ "$c" = fps1-lost ]; then
        source_file "$d/src.mkv" "$LEN" av 0 160x120 1
        GOP=2 VC="libx264 -preset veryfast -bf 0" hls_ffmpeg "$d/src.mkv" "$d/hls" av
      else
        source_file "$d/src.mkv" "$LEN" av
        case $c in
          hevc-lost) VC="libx265 -preset veryfast -x265-params open-gop=0:scenecut=0:log-level=error" \
                       hls_ffmpeg "$d/src.mkv" "$d/hls" av ;;
          ac3-lost) AC=ac3 hls_ffmpeg "$d/src.mkv" "$d/hls" av ;;
          audio-seg) hls_ffmpeg "$d/src.mkv" "$d/hls" av; how=audio ;;
        esac
      fi
      session "$d/hls" "$d/in" T1_cam.m3u8 T1_cam_ 0
      lose "$d" "$how" ;;
    mixed)
      # The backup starts where the main ends (the main's #EXTINF sum to its source length).
      local h=$((LEN / 2))
      source_file "$d/m.mkv" "$h" av 0 640x360 25
      source_file "$d/b0.mkv" $((LEN - h)) av "$h" 320x240 30
      hls_ffmpeg "$d/m.mkv" "$d/hm" av; GOP=60 hls_ffmpeg "$d/b0.mkv" "$d/hb0" av
      session "$d/hm" "$d/in" T1_cam.m3u8 T1_cam_ 0
      session "$d/hb0" "$d/in" bak0_T1_cam.m3u8 bak0_T1_cam_ $((h * 1000)) ;;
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
  # The plan: the session's timeline for s0; the recorded length where the #EXTINF are
  # rounded but are to be measured against the recording; else the sum of the #EXTINF of
  # the session's playlists.
  case $c in
    s0) echo "$LEN.52" >"$d/plan" ;;
    rounded-v3|exact-v2) printf '%.3f\n' "$LEN" >"$d/plan" ;;
    *) cat "$d"/in/*.m3u8 | grep '^#EXTINF:' | awk -F'[:,]' '{ s += $2 } END { printf "%.3f\n", s }' >"$d/plan" ;;
  esac
  touch "$d/.complete"
}

# markers FILE KIND: "beep T" and "flash T" lines, T in seconds of the MP4.
markers() {
  local f=$1 kind=$2 end y
  end=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  (ffmpeg -nostdin -i "$f" -map 0:a:0 -af silencedetect=noise=-40dB:d=0.05 -f null - 2>&1 || true) |
    awk -v e="$end" '/silence_end:/ { for (i = 1; i <= NF; i++) if ($i == "silence_end:" && $(i + 1) < e - 0.2) print "beep", $(i + 1) }'
  if [ "$kind" = av ]; then
    y=$(mktemp)
    ffmpeg -nostdin -i "$f" -map 0:v:0 -vf "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=$y" -f null - >/dev/null 2>&1 || true
    # A white frame averages 235, the test pattern about 96; a 4:3 white frame padded to 16:9
    # (mixed, re-encoded to the main's shape) about 180.
    awk -F'[ :=]+' '/^frame/ { t = $6 } /YAVG/ { if ($2 > 150 && !on) print "flash", t; on = $2 > 150 }' "$y"
    rm -f "$y"
  fi
}

# covered FILE FROM TO KIND: "black yes|no silent yes|no": whether FROM..TO of FILE lies within
# one black span and within one silent span (0.1 s slack at each end), i.e. whether a lost
# stretch came out as black pictures and silence rather than as other pictures or sound.
# A silence still open at the end of the file runs to its end.
covered() {
  local f=$1 from=$2 to=$3 kind=$4 end black="-" silent
  end=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  if [ "$kind" = av ]; then
    black=$( (ffmpeg -nostdin -i "$f" -map 0:v:0 -vf blackdetect=d=0.5:pix_th=0.1 -f null - 2>&1 || true) |
      awk -v a="$from" -v z="$to" '/black_start:/ { for (i = 1; i <= NF; i++) { split($i, kv, ":")
          if (kv[1] == "black_start") s = kv[2]; if (kv[1] == "black_end") e = kv[2] }
        if (s <= a + 0.1 && e >= z - 0.1) y = 1 }
        END { print y ? "yes" : "no" }')
  fi
  silent=$( (ffmpeg -nostdin -i "$f" -map 0:a:0 -af silencedetect=noise=-40dB:d=0.5 -f null - 2>&1 || true) |
    awk -v a="$from" -v z="$to" -v end="$end" '
      { for (i = 1; i < NF; i++) { if ($i == "silence_start:") { s = $(i + 1); open = 1 }
          if ($i == "silence_end:") { if (s <= a + 0.1 && $(i + 1) >= z - 0.1) y = 1; open = 0 } } }
      END { if (open && s <= a + 0.1 && end >= z - 0.1) y = 1; print y ? "yes" : "no" }')
  echo "black $black silent $silent"
}

# report NAME FILE PLAN KIND GAPS CASE NOTE: one row of the table; NOTE (the run's exit status
# and what its log says) ends it.
report() {
  local name=$1 f=$2 plan=$3 kind=$4 gaps=$5 c=$6 note=$7 len audio video="-" rep fs errs more
  len=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  # Samples per audio frame: AC-3 frames hold 1536, AAC frames 1024.
  fs=1024
  # (ffprobe prints the AC-3 stream's side data as an empty field and line after the name.)
  [ "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$f" | head -n 1 | cut -d, -f1)" = ac3 ] && fs=1536
  audio=$(ffprobe -v error -select_streams a:0 -show_entries packet=pts_time -of csv=p=0 "$f" |
    awk -v fs="$fs" 'NR > 1 { d = $1 - p; n = fs / 48000; if (d > n + 0.002) { h += d - n; hn++ } else if (d < n - 0.002) { o += n - d; on++ } } { p = $1 }
      END { printf "%d/%.2fs %d/%.2fs", hn, h, on, o }')
  if [ "$kind" = av ]; then
    video=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$f")
    rep=$( (ffmpeg -nostdin -loglevel error -i "$f" -map 0:v:0 -f framemd5 - 2>/dev/null || true) | awk -F', *' '!/^#/ { if ($NF == last) r++; last = $NF } END { print r + 0 }')
    video="$video/$rep"
  fi
  # Whatever ffmpeg reports decoding the whole MP4; the null muxer's dts complaints apart.
  errs=$( (ffmpeg -nostdin -v error -i "$f" -f null - 2>&1 || true) |
    awk '/non monotonically increasing dts/ { m++ } END { printf "%d (dts %d)", NR, m }')
  more=" | errors $errs"
  [ -n "$gaps" ] && more="$more | gap $(echo "$gaps" | tr ' ' -) $(covered "$f" $gaps "$kind")"
  if [ "$c" = mixed ]; then
    more="$more | size $(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$f") frames"
    more="$more $( (ffmpeg -nostdin -i "$f" -map 0:v:0 -vf showinfo -f null - 2>&1 || true) | grep -o ' s:[0-9]*x[0-9]*' |
      sort | uniq -c | awk '{ sub(/^s:/, "", $2); printf "%s%s:%d", (NR > 1 ? " " : ""), $2, $1 }')"
  fi
  more="$more | $note"
  markers "$f" "$kind" | sort -k2 -g | awk -v name="$name" -v plan="$plan" -v len="$len" -v audio="$audio" -v video="$video" -v gaps="$gaps" -v more="$more" '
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
      printf "%-20s plan %8.3f mp4 %8.3f diff %+7.3f | markers %3d+%3d/%3d | beep %+.3f..%+.3f spread %.3f (%.3f) | flash %+.3f..%+.3f spread %.3f (%.3f) | beep-flash %.3f | audio holes %s overlaps %s | video %s%s\n",
        name, plan, len, len - plan, nb, nf, want, bf, bl, bmax - bmin, hi["beep"] - lo["beep"], ff, fl, fmax - fmin, hi["flash"] - lo["flash"], bfmax, a[1], a[2], video, more }'
}

for c in $CASES; do
  make_case "$c"
  d=$w/$c; plan=$(cat "$d/plan"); gaps=$(cat "$d/gaps" 2>/dev/null || true)
  kind=av; case $c in ff-a|gst-a) kind=a ;; esac
  args=(-concatM3u8); [ "$c" = s0 ] || args+=(-concatStrategy=1)
  # Cases with a lost segment are run as a recording with holes is: filled.
  case $c in *-lost|audio-seg) args+=(-ignoreNotExist) ;; esac
  for b in "${bins[@]}"; do
    for mode in enc copy; do
      run=$d/run; rm -rf "$run"; mkdir -p "$run/out"
      ln -s "$d/in" "$run/in"; ln -sf "$(command -v ffmpeg)" "$run/ffmpeg"
      extra=(); [ "$mode" = copy ] && extra=(-disableTranscoding)
      rc=0
      (cd "$run" && "$b" -inputPath=in/ -outputPath=out/ "${args[@]}" "${extra[@]}" >"$run/log" 2>&1) || rc=$?
      # The exit status, the fillers the tool made, and its lines about segments or
      # playlists it had to handle on their own (the message text after the source location).
      note="exit $rc | fillers $(grep -c 'add .* black frame' "$run/log" || true)"
      while IFS= read -r line; do note="$note | log: $line"; done < <(
        grep -E 'differ in shape|where the recording carries' "$run/log" | sed 's/^[0-9/]* [0-9:]* [^ ]*: //' | head -n 2 || true)
      f=$(ls "$run"/out/*.mp4 2>/dev/null | head -n 1 || true)
      if [ -z "$f" ]; then echo "$c $mode $(basename "$b"): no MP4 | $note"; tail -n 3 "$run/log"; continue; fi
      report "$c $mode $(basename "$b")" "$f" "$plan" "$kind" "$gaps" "$c" "$note"
    done
  done
done

# shellcheck shell=bash
# Sourced by the engine checks (real daemons on this machine): undo steps run at exit in
# reverse order, also on failure; daemons started and ended by their PID; a check that
# cannot run here is skipped with a message, except under CI=true, where that fails.
# shellcheck source=tests/check_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

undo_steps=()
# undo COMMAND...: run COMMAND (one string, for eval) at exit, before the steps added earlier.
undo() { undo_steps+=("$1"); }
run_undo() {
  local i
  for ((i = ${#undo_steps[@]} - 1; i >= 0; i--)); do
    eval "${undo_steps[i]}" >/dev/null 2>&1 || true
  done
  undo_steps=()
}
trap run_undo EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# cannot_run WHY: this machine lacks something the check needs. Exit 77 (ctest's skip) or,
# under CI=true, a failure: there a skipped check is a missed one.
cannot_run() {
  if [[ ${CI:-} == true ]]; then
    echo "FAILED: cannot run here: $1" >&2
    exit 1
  fi
  echo "skipped: $1" >&2
  exit 77
}

# stop_pid PID: SIGTERM, up to 5 s, then SIGKILL; waits for it when it is a child.
stop_pid() {
  local pid=$1 i
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    # A child that ended stays until waited for.
    [[ $(ps -o stat= -p "$pid" 2>/dev/null) == Z* ]] && break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# daemon NAME COMMAND...: starts COMMAND in the background (output in $out/NAME.out, $out
# being the check's temporary folder), its PID in daemon_pid, and ends it by that PID at exit.
daemon() {
  local name=$1
  shift
  "$@" </dev/null >"${out:?}/$name.out" 2>&1 &
  daemon_pid=$!
  undo "stop_pid $daemon_pid"
}

# wait_for SECONDS WHAT COMMAND...: until COMMAND succeeds, at most SECONDS (a program at
# most 10 s a try; a function bounds its own commands).
wait_for() {
  local limit=$(($1 * 10)) what=$2 i
  shift 2
  for ((i = 0; i < limit; i++)); do
    if declare -F "$1" >/dev/null; then
      "$@" >/dev/null 2>&1 && return 0
    else
      timeout 10 "$@" >/dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  echo "FAILED: $what within $((limit / 10)) s" >&2
  return 1
}

# netns NAME: a new network namespace with its loopback up, removed at exit after every
# process still in it (all started by this check) is killed.
netns() {
  ip netns add "$1" || cannot_run "ip netns add (network namespaces) is not allowed here"
  undo "ip netns del $1"
  undo "kill_netns $1"
  ip -n "$1" link set lo up
}

kill_netns() {  # kill_netns NAME: SIGKILL to each process in namespace NAME, and a wait
  local p i
  for p in $(ip netns pids "$1"); do kill -KILL "$p" 2>/dev/null || true; done
  for ((i = 0; i < 50; i++)); do
    [[ -z $(ip netns pids "$1") ]] && return 0
    sleep 0.1
  done
}

# segments DIR PREFIX STAMP...: one 2 s MPEG-TS segment per STAMP (YYYYMMDDhhmmssfff), tiny
# picture and sound made by ffmpeg, named PREFIX_STAMP.ts, and the playlist PREFIX.m3u8.
segments() {
  local dir=$1 prefix=$2 i=0 s
  shift 2
  mkdir -p "$dir"
  ffmpeg -v error -f lavfi -i "testsrc=size=64x48:rate=10" -f lavfi -i "sine=frequency=440:sample_rate=8000" \
    -t $(($# * 2)) -c:v libx264 -preset ultrafast -g 10 -c:a aac -b:a 16k -f segment -segment_time 2 \
    -segment_format mpegts "$dir/.seg%d.ts"
  printf '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n' >"$dir/$prefix.m3u8"
  for s; do
    mv "$dir/.seg$i.ts" "$dir/${prefix}_$s.ts"
    printf '#EXTINF:2.000000,\n%s\n' "${prefix}_$s.ts" >>"$dir/$prefix.m3u8"
    i=$((i + 1))
  done
  echo '#EXT-X-ENDLIST' >>"$dir/$prefix.m3u8"
}

# dst_folder DIR: a recording across the spring clock change in Europe/Berlin (29 March
# 2026, 02:00 CET becomes 03:00 CEST): a main playlist up to 01:59:58 and a backup playlist
# from 03:00:00, local times. Read in Berlin's zone it is 12 s without a gap; read in UTC
# the backup starts an hour later and the MP4 gets an hour of filler.
dst_folder() {
  segments "$1" S1_cam 20260329015954000 20260329015956000 20260329015958000
  segments "$1" bak0_S1_cam 20260329030000000 20260329030002000 20260329030004000
}

# mp4_seconds FILE: its length as ffprobe reads it.
mp4_seconds() {
  ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$1"
}

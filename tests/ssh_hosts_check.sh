#!/usr/bin/env bash
# recmux-batch -S over two real ssh hosts: sshd (openssh-server) in two network namespaces
# that this check makes, reached from a third one where the batch runs, with host and user
# keys made here. The archive and the log folder are "shared" by being on the one file
# system. Checks:
# - the folders spread over both hosts and are done;
# - a host killed mid-run (its sshd and every process in its namespace): the folders it had
#   and the ones that would have gone to it are run on the other one (--retries);
# - TZ reaches the remote runs: a recording across the spring clock change is 12 s long in
#   Berlin's zone, not an hour more, and its log is stamped in that zone;
# - SIGTERM to the batch while runs are remote: each remote recmux gets SIGTERM and the time
#   to clean up (its ffmpeg finishes its own clean-up), logs its "stopped" line, and leaves
#   no work folder behind.
# Usage: ssh_hosts_check.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/recmux-ssh.XXXXXX")
# shellcheck source=tests/engine_lib.sh
source "$(dirname "$0")/engine_lib.sh"
undo "rm -rf -- '$out'"

((EUID == 0)) || cannot_run "network namespaces and sshd need root"
for p in /usr/sbin/sshd ssh ssh-keygen ip parallel ffmpeg ffprobe; do
  command -v "$p" >/dev/null || cannot_run "$p is not installed (scripts/setup installs it)"
done

# ---- the hosts -------------------------------------------------------------------------------

id=$$
ns_c=rmx-ssh-c-$id
netns "$ns_c"
declare -A addr=()
n=0
for h in a b; do
  n=$((n + 1))
  netns "rmx-ssh-$h-$id"
  ip link add "rmx$h$id" netns "$ns_c" type veth peer name eth0 netns "rmx-ssh-$h-$id"
  ip -n "$ns_c" addr add "10.231.$n.1/30" dev "rmx$h$id"
  ip -n "$ns_c" link set "rmx$h$id" up
  ip -n "rmx-ssh-$h-$id" addr add "10.231.$n.2/30" dev eth0
  ip -n "rmx-ssh-$h-$id" link set eth0 up
  addr[$h]=10.231.$n.2
done

# sshd's privilege separation folder, where the package has not made it.
if [[ ! -d /run/sshd ]]; then
  mkdir -m 0755 /run/sshd
  undo "rmdir /run/sshd"
fi
ssh-keygen -q -t ed25519 -N '' -C recmux-test-host -f "$out/host_key"
ssh-keygen -q -t ed25519 -N '' -C recmux-test-user -f "$out/user_key"
cp "$out/user_key.pub" "$out/authorized_keys"
declare -A sshd_pid=()
start_sshd() {  # start_sshd HOST
  local h=$1
  cat >"$out/sshd_$h.conf" <<EOF
ListenAddress ${addr[$h]}:22
HostKey $out/host_key
AuthorizedKeysFile $out/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile none
MaxStartups 50
EOF
  daemon "sshd-$h" ip netns exec "rmx-ssh-$h-$id" /usr/sbin/sshd -D -e -f "$out/sshd_$h.conf"
  sshd_pid[$h]=$daemon_pid
}
start_sshd a
start_sshd b
{
  for h in a b; do printf 'Host host%s\n  HostName %s\n' "$h" "${addr[$h]}"; done
  printf 'Host *\n  User root\n  IdentityFile %s\n  IdentitiesOnly yes\n  UserKnownHostsFile %s\n' \
    "$out/user_key" "$out/known_hosts"
  printf '  StrictHostKeyChecking yes\n  BatchMode yes\n  ConnectTimeout 5\n  LogLevel ERROR\n'
} >"$out/ssh_config"
for h in a b; do echo "${addr[$h]} $(cat "$out/host_key.pub")"; done >"$out/known_hosts"
# (In the background without the function, so that $! is the command itself.)
in_c() { ip netns exec "$ns_c" "$@"; }
for h in a b; do
  wait_for 10 "sshd on host$h answers" in_c ssh -F "$out/ssh_config" "host$h" true
done
export PARALLEL_SSH="ssh -F $out/ssh_config"

# ---- recordings and ffmpeg -------------------------------------------------------------------

segments "$out/seed" A_cam 20261215100000000 20261215100002000
# folder DIR: a folder with one recording (the seed's segments).
folder() { mkdir -p "$1" && cp "$out/seed/"* "$1/"; }
# An ffmpeg that takes DELAY seconds first, and says on which host it ran.
cat >"$out/slow-ffmpeg" <<EOF
#!/bin/sh
echo "\$(ip netns identify \$\$)" >>"$out/hosts.\$PPID"
sleep "\${DELAY:-0}"
exec ffmpeg "\$@"
EOF
# An ffmpeg whose join hangs and that takes 2 s to clean up after SIGTERM (and notes it).
cat >"$out/hang-ffmpeg" <<EOF
#!/bin/sh
# The join is the call that writes the MP4 (read through the concat list or directly).
case " \$* " in *".mp4 "*) ;; *) exec ffmpeg "\$@" ;; esac
trap 'sleep 2; echo "\$\$" >>"$out/cleaned"; exit 255' TERM
sleep 60 &
echo "\$\$" >>"$out/hung"
wait
EOF
chmod 755 "$out/slow-ffmpeg" "$out/hang-ffmpeg"

batch=$build/recmux-batch
results() {  # results LOGS: "STATUS HOST" per folder run, sorted, from the job log and lines
  "$python" - "$1" <<'PY'
import json, sys
for line in open(sys.argv[1] + '/results.jsonl'):
    r = json.loads(line)
    print(r['status'], r['folder'].rstrip('/').rsplit('/', 1)[1], r['mp4s'][0]['duration'] if r['mp4s'] else None)
PY
}
python=/usr/bin/python3

# ---- spread over both hosts ------------------------------------------------------------------

for i in 1 2 3 4; do folder "$out/spread/f$i"; done
rc=0
in_c env DELAY=0.3 "$batch" -S 1/hosta -S 1/hostb --ffmpeg "$out/slow-ffmpeg" --logs "$out/spread-logs" \
  "$out/spread"/f* >"$out/spread.out" 2>&1 || rc=$?
check "spread: every folder done" "0 recmux-batch: 4 folders, 4 done, 0 failed, 0 unfinished" \
  "$rc $(grep '^recmux-batch: 4 folders' "$out/spread.out")"
check "spread: the job log names both hosts" "hosta hostb" \
  "$(tail -n +2 "$out/spread-logs/joblog" | cut -f2 | sort -u | paste -sd' ')"
check "spread: ffmpeg ran in both hosts' namespaces" "rmx-ssh-a-$id rmx-ssh-b-$id" \
  "$(cat "$out"/hosts.* | sort -u | paste -sd' ')"
rm -f "$out"/hosts.*

# ---- a host killed mid-run -------------------------------------------------------------------

for i in 1 2 3 4 5 6 7 8; do folder "$out/kill/f$i"; done
ip netns exec "$ns_c" env DELAY=0.5 "$batch" -S 1/hosta -S 1/hostb --ffmpeg "$out/slow-ffmpeg" --logs "$out/kill-logs" \
  "$out/kill"/f* >"$out/kill.out" 2>&1 &
kill_batch=$!
undo "stop_pid $kill_batch"
# Once host a runs its second folder, every process in its namespace dies (sshd included).
a_runs() { [[ $(grep -c "rmx-ssh-a-$id" "$out"/hosts.* 2>/dev/null | awk -F: '$2 > 0' | wc -l) -ge 2 ]]; }
wait_for 60 "host a runs a second folder" a_runs
for p in $(ip netns pids "rmx-ssh-a-$id"); do kill -KILL "$p" 2>/dev/null || true; done
rc=0
wait "$kill_batch" || rc=$?
check "host killed: every folder done on the other" "0 recmux-batch: 8 folders, 8 done, 0 failed, 0 unfinished" \
  "$rc $(grep '^recmux-batch: 8 folders' "$out/kill.out" || tail -n 3 "$out/kill.out")"
check "host killed: no output folder keeps a work folder" "" \
  "$(find "$out/kill" -name '.recmux-*' | sed -n 1p)"
start_sshd a   # back for the checks below
wait_for 10 "sshd on hosta answers again" in_c ssh -F "$out/ssh_config" hosta true

# ---- TZ --------------------------------------------------------------------------------------

dst_folder "$out/dst/r1"
rc=0
in_c env TZ=Europe/Berlin "$batch" -S 1/hosta -concatM3u8 --logs "$out/dst-logs" "$out/dst/r1" \
  >"$out/dst.out" 2>&1 || rc=$?
seconds=$(mp4_seconds "$out/dst/r1/mp4/S1_cam_0.mp4" 2>/dev/null || echo none)
check "TZ: the recording across the clock change is 12 s, without an hour of filler" "0 12" \
  "$rc $(awk -v s="$seconds" 'BEGIN { print (s > 11.9 && s < 12.3) ? 12 : s }')"
# recmux's log lines begin with local time; converted now, so the clock change is past.
stamp=$(grep -m1 -o '^[0-9/]* [0-9:]*' "$out/dst-logs/"r1-*.log)
now_berlin=$(TZ=Europe/Berlin date +%s -d "$(TZ=Europe/Berlin date '+%Y-%m-%d %H:%M:%S')")
logged=$(TZ=Europe/Berlin date +%s -d "${stamp//\//-}")
check "TZ: the remote log is stamped in Berlin's time" "yes" \
  "$( ((now_berlin - logged >= 0 && now_berlin - logged < 600)) && echo yes || echo "no: $stamp")"

# ---- SIGTERM with remote runs ----------------------------------------------------------------

for i in 1 2 3 4; do folder "$out/stop/f$i"; done
ip netns exec "$ns_c" "$batch" -S 1/hosta -S 1/hostb --ffmpeg "$out/hang-ffmpeg" --logs "$out/stop-logs" "$out/stop"/f* \
  </dev/null >"$out/stop.out" 2>&1 &
stop_batch=$!
undo "stop_pid $stop_batch"
hung_runs() { [[ $(wc -l <"$out/hung" 2>/dev/null || echo 0) -ge 2 ]]; }
wait_for 60 "a join hangs on each host" hung_runs
started=$EPOCHREALTIME
kill -TERM "$stop_batch"
rc=0
wait "$stop_batch" || rc=$?
# The batch ends once parallel has closed the ssh connections; the remote runs then clean up.
idle() { for h in a b; do [[ $(ip netns pids "rmx-ssh-$h-$id") == "${sshd_pid[$h]}" ]] || return 1; done; }
wait_for 20 "the remote runs end" idle || true
took=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", b - a }')
check "stop: the batch ends by SIGTERM, every folder unfinished" "143 recmux-batch: 4 folders, 0 done, 0 failed, 4 unfinished" \
  "$rc $(grep '^recmux-batch: 4 folders' "$out/stop.out" || tail -n 3 "$out/stop.out")"
check "stop: each hung ffmpeg had its 2 s to clean up" "2" "$(wc -l <"$out/cleaned" 2>/dev/null || echo 0)"
stopped=0
for log in "$out/stop-logs"/*.log; do
  # "removed [...]" or "nothing removed": a join read directly leaves nothing but its MP4.
  grep -q ' stopped by SIGTERM, ' "$log" && stopped=$((stopped + 1))
done
check "stop: each remote recmux logged its stopped line" "2" "$stopped"
check "stop: no output folder keeps a work folder" "" "$(find "$out/stop" -name '.recmux-*' | sed -n 1p)"
check "stop: no run's working folder is left" "" \
  "$(find "${TMPDIR:-/tmp}" -maxdepth 2 -lname "$out/hang-ffmpeg" 2>/dev/null | sed -n 1p)"
check "stop: no run is left on the hosts" "0 0" \
  "$(for h in a b; do ip netns pids "rmx-ssh-$h-$id" | grep -vxc "${sshd_pid[$h]}"; done | paste -sd' ')"
check "stop: the runs ended within their 10 s" "yes" "$( ((took < 12)) && echo yes || echo "no: $took s")"

finish "ssh hosts"

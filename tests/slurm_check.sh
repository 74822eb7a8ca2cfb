#!/usr/bin/env bash
# The Slurm recipe (deploy/slurm) on a real one-machine cluster: munged, MariaDB, slurmdbd,
# slurmctld and slurmd, all in a network namespace that this check makes (on its loopback),
# with keys, configuration, state and logs in a temporary folder. The commands are the ones
# the script's comment documents (its lines that begin with "#   ": the submission, then the
# resubmission), run from a copy of deploy/slurm over a folder list with awkward lines:
# - no final newline (the last folder runs), a line of spaces (no task for it), a failing
#   folder (its task FAILED in sacct), a recording across the spring clock change (12 s in
#   Berlin's zone, though the submission has TZ=UTC and sbatch --export=NONE);
# - MaxArraySize set to 5 (tasks 1-4 per job) for 6 lines: the list goes in two array jobs;
# - the resubmission refused while the job runs, then taking only its ended failures;
# - the whole list submitted again: done folders are not run again.
# Usage: slurm_check.sh BUILD SOURCE
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
# shellcheck source=tests/engine_lib.sh
source "$source/tests/engine_lib.sh"
((EUID == 0)) || cannot_run "the cluster's daemons and the network namespaces need root"
# Slurm's commands reach munged at its fixed socket, /run/munge/munge.socket.2: the check
# runs in a mount namespace of its own, where a folder of its own is mounted there. The
# mount goes with the namespace.
if [[ -z ${RECMUX_CHECK_MOUNTS:-} ]]; then
  command -v unshare >/dev/null || cannot_run "unshare (util-linux) is not installed"
  # One such check at a time on a machine: the one that made /run/munge removes it at its
  # end, and removing a folder detaches what other mount namespaces have mounted on it (a
  # second check's munge socket would go, and its jobs could never report their end).
  exec 8>"${TMPDIR:-/tmp}/recmux-slurm-check.lock"
  flock 8
  if [[ ! -d /run/munge ]]; then
    mkdir -p /run/munge
    undo "rmdir /run/munge"
  fi
  rc=0
  RECMUX_CHECK_MOUNTS=1 unshare --mount --propagation private bash "$0" "$@" || rc=$?
  exit "$rc"
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/recmux-slurm.XXXXXX")
chmod 755 "$out"
undo "rm -rf -- '$out'"
mkdir -m 755 "$out/munge-run"
mount --bind "$out/munge-run" /run/munge
undo "umount /run/munge"
for p in munged mariadbd mariadb-install-db slurmdbd slurmctld slurmd sbatch sacct squeue scontrol ip ffmpeg; do
  command -v "$p" >/dev/null || cannot_run "$p is not installed (scripts/setup installs it)"
done

id=$$
ns=rmx-slurm-$id
netns "$ns"
# The daemons look up addresses with AI_ADDRCONFIG, which finds none where the loopback is
# all: a veth pair, both ends inside, gives the namespace an address of its own.
ip -n "$ns" link add rmx0 type veth peer name rmx1
ip -n "$ns" addr add 10.231.9.1/24 dev rmx0
ip -n "$ns" link set rmx0 up
ip -n "$ns" link set rmx1 up
# nsenter, not "ip netns exec", which mounts a /sys of its own without the cgroup file
# systems that slurmd looks for.
in_ns() { timeout 30 nsenter --net="/run/netns/$ns" "$@"; }
host=$(hostname -s)

# ---- munge -----------------------------------------------------------------------------------

mkdir -m 700 "$out/munge"
dd if=/dev/urandom of="$out/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$out/munge/munge.key"
daemon munged nsenter --net="/run/netns/$ns" munged --foreground --force --key-file="$out/munge/munge.key" \
  --pid-file="$out/munge/pid" --log-file="$out/munge/log" \
  --seed-file="$out/munge/seed"
wait_for 20 "munged answers" test -S /run/munge/munge.socket.2
auth="AuthType=auth/munge"

# ---- MariaDB for slurmdbd --------------------------------------------------------------------

mariadb-install-db --no-defaults --datadir="$out/db" --user=root --skip-test-db \
  --auth-root-authentication-method=normal >"$out/db-install.out" 2>&1 ||
  { cat "$out/db-install.out"; exit 1; }
daemon mariadbd nsenter --net="/run/netns/$ns" mariadbd --no-defaults --datadir="$out/db" --user=root \
  --socket="$out/db.sock" --pid-file="$out/db.pid" --bind-address=127.0.0.1 --port=3306 \
  --skip-grant-tables --skip-log-bin --innodb-buffer-pool-size=64M \
  --innodb-flush-log-at-trx-commit=0 --innodb-lock-wait-timeout=900
wait_for 60 "MariaDB answers" nsenter --net="/run/netns/$ns" mariadb --no-defaults -h 127.0.0.1 -P 3306 -u root -e 'select 1'

# ---- slurmdbd, slurmctld, slurmd -------------------------------------------------------------

mkdir -p "$out/etc" "$out/state" "$out/spool"
cat >"$out/etc/slurmdbd.conf" <<EOF
$auth
DbdHost=$host
DbdAddr=127.0.0.1
DbdPort=6819
SlurmUser=root
StorageType=accounting_storage/mysql
StorageHost=127.0.0.1
StoragePort=3306
StorageUser=root
StorageLoc=slurm_acct
PidFile=$out/slurmdbd.pid
LogFile=$out/slurmdbd.log
EOF
chmod 600 "$out/etc/slurmdbd.conf"
cat >"$out/etc/slurm.conf" <<EOF
ClusterName=rmx
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=6817
SlurmdPort=6818
SlurmUser=root
SlurmdUser=root
$auth
StateSaveLocation=$out/state
SlurmdSpoolDir=$out/spool
SlurmctldPidFile=$out/slurmctld.pid
SlurmdPidFile=$out/slurmd.pid
SlurmctldLogFile=$out/slurmctld.log
SlurmdLogFile=$out/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=127.0.0.1
AccountingStoragePort=6819
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
MaxArraySize=5
MinJobAge=600
NodeName=rmxnode NodeAddr=127.0.0.1 CPUs=8 RealMemory=16000 State=UNKNOWN
PartitionName=test Nodes=rmxnode Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$out/etc/slurm.conf
daemon slurmdbd nsenter --net="/run/netns/$ns" slurmdbd -D
wait_for 60 "slurmdbd answers" nsenter --net="/run/netns/$ns" sacctmgr -n list cluster
in_ns sacctmgr -i add cluster rmx >/dev/null
daemon slurmctld nsenter --net="/run/netns/$ns" slurmctld -D -i
wait_for 60 "slurmctld answers" nsenter --net="/run/netns/$ns" scontrol ping
daemon slurmd nsenter --net="/run/netns/$ns" slurmd -D -N rmxnode
node_idle() { [[ $(in_ns sinfo -h -n rmxnode -o %T) == idle ]]; }
wait_for 60 "the node is idle" node_idle || { tail -n 15 "$out"/slurm*.log "$out"/*.out; exit 1; }

# ---- the folders -----------------------------------------------------------------------------

segments "$out/seed" A_cam 20261215100000000 20261215100002000
folder() { mkdir -p "$1" && cp "$out/seed/"* "$1/"; }
folder "$out/archive/ok1"
folder "$out/archive/ok2"
folder "$out/archive/ok3"
# A session whose one segment ffmpeg cannot read: the folder fails.
mkdir -p "$out/archive/bad"
printf '#EXTM3U\n#EXTINF:2.000000,\nB_cam_20261215100000000.ts\n#EXT-X-ENDLIST\n' >"$out/archive/bad/B_cam.m3u8"
echo 'not a segment' >"$out/archive/bad/B_cam_20261215100000000.ts"
dst_folder "$out/archive/dst"
# An ffmpeg that takes a second longer, so that the job is still running when the
# resubmission is tried.
printf '#!/bin/sh\nsleep 1\nexec ffmpeg "$@"\n' >"$out/slow-ffmpeg"
chmod 755 "$out/slow-ffmpeg"

# The recipe's folder, with the list as folders.txt: 6 lines, the third of spaces, the last
# without its newline.
work=$out/slurm
cp -r "$source/deploy/slurm" "$work"
printf '%s\n%s\n   \n%s\n%s\n%s' "$out/archive/ok1" "$out/archive/ok2" "$out/archive/bad" \
  "$out/archive/dst" "$out/archive/ok3" >"$work/folders.txt"
logs=$out/logs

# The documented commands: the first block of "#   " lines in the script's comment submits,
# the second resubmits; with this check's paths and an ffmpeg of its own.
blocks=$(awk '/^#   / { b = b substr($0, 5) "\n"; next } b != "" { print b; print "\036"; b = "" }' \
  "$work/recmux-array.sbatch")
submit_cmd=$(awk -v RS='\036\n?' 'NR == 1' <<<"$blocks")
again_cmd=$(awk -v RS='\036\n?' 'NR == 2' <<<"$blocks")
paths() {  # paths COMMAND: the comment's paths made this check's
  local c=${1//\/shared\/folders.txt/$work/folders.txt}
  c=${c//\/shared\/recmux-logs/$logs --ffmpeg $out/slow-ffmpeg}
  c=${c//.../-concatM3u8 -ignoreNotExist}
  printf '%s' "$c"
}
# As a site may submit: the submitter's zone is UTC and the job gets none of its variables
# but PATH (the built recmux-batch first).
run_documented() {  # run_documented COMMAND: runs it in the recipe's folder
  (cd "$work" && TZ=UTC SBATCH_EXPORT="NONE,PATH=$build:/usr/bin:/bin" in_ns bash -euo pipefail -c "$1")
}
jobs_of() { grep -o 'Submitted batch job [0-9]*' | awk '{ print $4 }'; }
job_states() {  # job_states JOBID...: "TASK STATE" lines of the jobs' tasks, by line of the list
  local j
  for j; do
    in_ns sacct -X -n -P -j "$j" --format=JobID,State,JobName
  done | awk -F'|' '{ split($1, t, "_"); o = $3; sub(/^recmux@?/, "", o); print (o + t[2]) " " $2 }' | sort -n
}
ended() {  # ended JOBID...: squeue has none of their tasks, sacct has them all ended
  local j states
  [[ -z $(in_ns squeue -h -r -j "$(IFS=,; echo "$*")" 2>/dev/null) ]] || return 1
  for j; do
    states=$(in_ns sacct -X -n -P -j "$j" --format=State)
    [[ -n $states ]] && ! grep -qE '^(PENDING|RUNNING|COMPLETING|REQUEUED)' <<<"$states" || return 1
    # and each task by its id (just after the end sacct may show the job's number alone)
    ! in_ns sacct -X -n -P -j "$j" --format=JobID | grep -qvE '^[0-9]+_' || return 1
  done
}

# ---- the array -------------------------------------------------------------------------------

rc=0
said=$(run_documented "$(paths "$submit_cmd")" 2>&1) || rc=$?
mapfile -t jobs < <(jobs_of <<<"$said")
check "submission: the 6 lines (MaxArraySize 5) go in two array jobs" "0 2" "$rc ${#jobs[@]}"
((${#jobs[@]})) || { echo "$said"; finish slurm; }

# The resubmission while the first job runs: refused, and nothing submitted.
rc=0
again=$(paths "$again_cmd")
said=$(run_documented "${again//JOBID/${jobs[0]}}" 2>&1) || rc=$?
check "resubmission while the job runs: refused, nothing submitted" "refused 0" \
  "$( ((rc != 0)) && echo refused || echo "ran ($said)") $(jobs_of <<<"$said" | wc -l)"
wait_for 120 "the array jobs end" ended "${jobs[@]}" || true

# sacct's states by line of the list: the line of spaces has no task, the failing folder
# FAILED, the last line (no newline) ran.
check "sacct: a task per folder line, the failing one FAILED" "1 COMPLETED
2 COMPLETED
4 FAILED
5 COMPLETED
6 COMPLETED" "$(job_states "${jobs[@]}")"
check "the last line, without its newline, was converted" "A_cam_0.mp4" "$(ls "$out/archive/ok3/mp4" 2>/dev/null)"
check "the failing folder's task output says why" "failed" \
  "$(cat "$work"/recmux-"${jobs[0]}"_*.out 2>/dev/null | grep -o "^failed  $out/archive/bad/" | cut -c1-6)"
seconds=$(mp4_seconds "$out/archive/dst/mp4/S1_cam_0.mp4" 2>/dev/null || echo none)
check "TZ: the recording across the clock change is 12 s, with --export=NONE and TZ=UTC" "12" \
  "$(awk -v s="$seconds" 'BEGIN { print (s > 11.9 && s < 12.3) ? 12 : s }')"

# ---- the failures again ----------------------------------------------------------------------

logs_before=$(find "$logs" -name '*.log.*' | wc -l)
rc=0
said=$(run_documented "${again//JOBID/${jobs[0]}}" 2>&1) || rc=$?
mapfile -t again_jobs < <(jobs_of <<<"$said")
check "resubmission after the job: one job" "0 1" "$rc ${#again_jobs[@]}"
if ((${#again_jobs[@]})); then
  wait_for 60 "the resubmitted job ends" ended "${again_jobs[@]}" || true
  check "resubmission: only the failed task, on the failing folder's line" "4 FAILED" "$(job_states "${again_jobs[@]}")"
fi
check "resubmission: one folder ran again" "1" "$(($(find "$logs" -name '*.log.*' | wc -l) - logs_before))"

# ---- the whole list again: done folders are left as they are ---------------------------------

logs_before=$(find "$logs" -name '*.log.*' | wc -l)
rc=0
said=$(run_documented "$(paths "$submit_cmd")" 2>&1) || rc=$?
mapfile -t all_again < <(jobs_of <<<"$said")
if ((${#all_again[@]})); then wait_for 120 "the second submission ends" ended "${all_again[@]}" || true; fi
check "whole list again: only the failing folder ran" "0 1" \
  "$rc $(($(find "$logs" -name '*.log.*' | wc -l) - logs_before))"
check "whole list again: the done folders' tasks say so" "4" \
  "$(cat "$work"/recmux-"${all_again[0]:-none}"_*.out "$work"/recmux-"${all_again[1]:-none}"_*.out 2>/dev/null |
    grep -c 'done in an earlier run, not run again' || true)"

# A line of spaces given to the task's command itself: refused, nothing made.
rc=0
(cd "$out" && "$build/recmux-batch" --one --logs "$logs" '   ' >/dev/null 2>&1) || rc=$?
check "--one with a name of spaces: refused, no folder made" "2 none" \
  "$rc $([[ -e "$out/   " ]] && echo made || echo none)"

finish slurm

#!/bin/bash
# Slurm array job: one array task per line of a folder list; each task converts its folder
# with "recmux-batch --one" (no GNU parallel: Slurm does the scheduling).
#
# Every node mounts the archive and the log folder at the same paths and has the recmux
# package installed (recmux, recmux-batch, ffmpeg). Submit with recmux-slurm beside this
# script, from this folder, recmux options after the two paths (sbatch options through
# sbatch's own SBATCH_* variables, such as SBATCH_PARTITION):
#
#   ./recmux-slurm submit /shared/folders.txt /shared/recmux-logs -concatM3u8 -ignoreNotExist
#
# It submits one task per line that is not blank, at most 20 running at a time (--limit N),
# and splits a list longer than the cluster's MaxArraySize allows into several array jobs,
# each told its first line (--offset). A task ends 0 when its folder is done, or was done in
# an earlier run and has not changed since (it is not run again), 1 when it failed (its line
# in the task's output and its log in the log folder say why), 2 when its line is blank or
# recmux-batch refused the settings. Once a job has ended, run its failed, cancelled,
# timed-out, out-of-memory, node-failed and preempted tasks again (refused while it runs):
#
#   ./recmux-slurm again JOBID /shared/folders.txt /shared/recmux-logs -concatM3u8 -ignoreNotExist
#
# scancel sends SIGTERM to every process of a task: recmux stops and cleans up, and the task
# ends by the signal.
#SBATCH --job-name=recmux
#SBATCH --cpus-per-task=2
#SBATCH --mem=2G
#SBATCH --time=04:00:00
#SBATCH --output=recmux-%A_%a.out
set -euo pipefail
# Segment names are local times of the recorder: set its time zone here. The task does not
# take it from the submitting shell, which many sites leave out (--export=NONE).
export TZ=Europe/Berlin
offset=0
if [[ ${1:-} == --offset ]]; then
  offset=$2
  shift 2
fi
list=$1 logs=$2
shift 2
line=$((offset + SLURM_ARRAY_TASK_ID))
folder=$(sed -n "${line}{p;q}" "$list")   # the last line counts without its newline too
if [[ -z ${folder//[[:space:]]/} ]]; then
  echo "line $line of $list is blank or missing: nothing to run (submit with recmux-slurm)" >&2
  exit 2
fi
exec recmux-batch --one --logs "$logs" "$@" -- "$folder"

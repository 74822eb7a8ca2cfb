#!/bin/bash
# Slurm array job: one array task per line of a folder list; each task converts its folder
# with "recmux-batch --one" (no GNU parallel: Slurm does the scheduling).
#
# Every node mounts the archive and the log folder at the same paths and has the recmux
# package installed (recmux, recmux-batch, ffmpeg). Submit with one task per line, at most
# 20 running at a time, recmux options after the two paths:
#
#   sbatch --array=1-"$(wc -l < folders.txt)"%20 recmux-array.sbatch \
#     /shared/folders.txt /shared/recmux-logs -concatM3u8 -ignoreNotExist
#
# A task ends 0 when its folder is done and 1 when it failed (its line in the task's output
# and its log in the log folder say why). To run the failed and cancelled tasks again:
#
#   ids=$(sacct -X -n -P -j JOBID --format=JobID,State |
#         awk -F'|' '$2 != "COMPLETED" { sub(/.*_/, "", $1); print $1 }' | paste -sd,)
#   sbatch --array="$ids" recmux-array.sbatch /shared/folders.txt /shared/recmux-logs ...
#
# scancel sends SIGTERM to every process of a task: recmux stops and cleans up, and the task
# ends by the signal.
#SBATCH --job-name=recmux
#SBATCH --cpus-per-task=2
#SBATCH --mem=2G
#SBATCH --time=04:00:00
#SBATCH --output=recmux-%A_%a.out
set -euo pipefail
list=$1 logs=$2
shift 2
folder=$(sed -n "${SLURM_ARRAY_TASK_ID}p" "$list")
[[ -n $folder ]] || { echo "no line ${SLURM_ARRAY_TASK_ID} in $list" >&2; exit 2; }
exec recmux-batch --one --logs "$logs" "$@" -- "$folder"

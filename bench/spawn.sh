#!/usr/bin/env bash
# Spawn cost: starting and reaping a trivial child while the process holds the scanned
# 300,000-entry folder in memory, against the same with an empty folder.
source "$(dirname "$0")/lib.sh"
[ -f "$WORK/scan/.complete" ] || bash "$(dirname "$0")/scan.sh" >/dev/null
mkdir -p "$WORK/empty"
for ((i = 0; i < 3; i++)); do
  "$BENCH_ROOT/build/spawn_bench" "$WORK/scan/" 500
  "$BENCH_ROOT/build/spawn_bench" "$WORK/empty/" 500
done

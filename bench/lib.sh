# Shared helpers of the benchmark scripts (sourced).
set -euo pipefail
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RECMUX=${RECMUX:-$BENCH_ROOT/build/recmux}
WORK=${BENCH_WORK:-$BENCH_ROOT/bench/work}
RUNS=${RUNS:-5}
mkdir -p "$WORK"

# wall CMD...: runs CMD (output discarded) and prints its wall time in seconds.
wall() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

# peak_kb CMD...: runs CMD and prints its peak resident memory in KiB.
peak_kb() {
  local f
  f=$(mktemp)
  /usr/bin/time -f '%M' -o "$f" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$f"
  rm -f "$f"
}

# median: the median of the numbers on standard input, one per line.
median() {
  sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.4f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B with three decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }

# compare NAME_A CMD_A NAME_B CMD_B: runs the two commands alternately RUNS times and prints
# both medians and their ratio. The commands are strings evaluated by bash.
compare() {
  local na=$1 ca=$2 nb=$3 cb=$4 i ta=() tb=()
  for ((i = 0; i < RUNS; i++)); do
    ta+=("$(wall bash -c "$ca")")
    tb+=("$(wall bash -c "$cb")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '%-28s median %8.3f s  (runs: %s)\n' "$na" "$ma" "${ta[*]}"
  printf '%-28s median %8.3f s  (runs: %s)\n' "$nb" "$mb" "${tb[*]}"
  printf '%-28s %s\n' "ratio $na / $nb" "$(ratio "$ma" "$mb")"
}

# need_ffmpeg DIR: links ./ffmpeg in DIR to the installed one.
need_ffmpeg() { ln -sf "$(command -v ffmpeg)" "$1/ffmpeg"; }

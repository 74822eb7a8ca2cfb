# Shared helpers of the benchmark scripts (sourced).
set -euo pipefail
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RECMUX=${RECMUX:-$BENCH_ROOT/build/recmux}
WORK=${BENCH_WORK:-$BENCH_ROOT/bench/work}
RUNS=${RUNS:-5}
mkdir -p "$WORK"

# timed CMD...: runs CMD (output discarded) and prints "WALL CPU": its wall time and the CPU
# time (user + system) of it and its children, in seconds. CPU time does not grow when other
# work on the machine slows the run down, so it backs up the wall figures on a busy machine.
timed() {
  local f
  f=$(mktemp)
  /usr/bin/time -f '%e %U %S' -o "$f" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$f" | awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }'
  rm -f "$f"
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
# the medians of both (wall and CPU time) and their ratios. The commands are bash strings.
compare() {
  local na=$1 ca=$2 nb=$3 cb=$4 i w p wa=() wb=() pa=() pb=()
  for ((i = 0; i < RUNS; i++)); do
    read -r w p < <(timed bash -c "$ca"); wa+=("$w"); pa+=("$p")
    read -r w p < <(timed bash -c "$cb"); wb+=("$w"); pb+=("$p")
  done
  local mwa mwb mpa mpb
  mwa=$(printf '%s\n' "${wa[@]}" | median); mpa=$(printf '%s\n' "${pa[@]}" | median)
  mwb=$(printf '%s\n' "${wb[@]}" | median); mpb=$(printf '%s\n' "${pb[@]}" | median)
  printf '%-26s wall median %8.2f s (runs: %s)  cpu median %8.2f s\n' "$na" "$mwa" "${wa[*]}" "$mpa"
  printf '%-26s wall median %8.2f s (runs: %s)  cpu median %8.2f s\n' "$nb" "$mwb" "${wb[*]}" "$mpb"
  printf 'ratio %s / %s: wall %s, cpu %s\n' "$na" "$nb" "$(ratio "$mwa" "$mwb")" "$(ratio "$mpa" "$mpb")"
}

# need_ffmpeg DIR: links ./ffmpeg in DIR to the installed one.
need_ffmpeg() { ln -sf "$(command -v ffmpeg)" "$1/ffmpeg"; }

# alternate NAME CMD [NAME CMD]...: runs the commands (bash strings) one after the other, RUNS
# rounds, and prints the median wall and CPU time of each with its runs. The medians are left
# in MEDIAN_WALL[NAME] and MEDIAN_CPU[NAME].
declare -gA MEDIAN_WALL MEDIAN_CPU
alternate() {
  local names=() cmds=() i r w p
  while (($#)); do names+=("$1"); cmds+=("$2"); shift 2; done
  local -a walls cpus
  for ((r = 0; r < RUNS; r++)); do
    for i in "${!cmds[@]}"; do
      read -r w p < <(timed bash -c "${cmds[$i]}")
      walls[i]+="$w "; cpus[i]+="$p "
    done
  done
  for i in "${!names[@]}"; do
    MEDIAN_WALL[${names[$i]}]=$(printf '%s\n' ${walls[$i]} | median)
    MEDIAN_CPU[${names[$i]}]=$(printf '%s\n' ${cpus[$i]} | median)
    printf '%-26s wall median %8.2f s (runs: %s)  cpu median %8.2f s\n' "${names[$i]}" \
      "${MEDIAN_WALL[${names[$i]}]}" "${walls[$i]% }" "${MEDIAN_CPU[${names[$i]}]}"
  done
}

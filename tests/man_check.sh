#!/usr/bin/env bash
# Checks the man pages: mandoc's lint finds nothing of WARNING level or above, and, rendered
# as man(1) renders them (groff, terminal widths 40 to 120), no option, program or file name
# is broken across two lines. groff may still break an ordinary word after its own hyphen
# ("re-" "encoded"); it hyphenates no word (the pages say .nh).
# Usage: man_check.sh SOURCE
set -euo pipefail
source=$1
# shellcheck source=tests/check_lib.sh
source "$source/tests/check_lib.sh"

all_broken=''
for page in recmux.1 recmux-batch.1 recmux-result.1; do
  rc=0
  said=$(mandoc -T lint -W warning "$source/$page" 2>&1) || rc=$?
  check "$page: mandoc -T lint -W warning" "0 " "$rc $said"

  # Every line that ends in a hyphen, joined with the next line's first word: the word that
  # the break split, with the width.
  broken=$(for width in $(seq 40 120); do
    groff -man -Tutf8 -rLL="${width}n" -P-cbou "$source/$page" 2>/dev/null |
      awk -v w="$width" 'prev ~ /[-‐−]$/ { n = split(prev, a, " "); print w ": " a[n] $1 } { prev = $0 }'
  done)
  # Names: a word that begins with a hyphen (an option), or holds "recmux", "_", "/" or a
  # dot within it (a program, a file or a folder); "‐" is groff's own hyphenation.
  names=$(grep -E ': [[(]?[-−]|recmux|_|/|[A-Za-z0-9]\.[A-Za-z]|‐' <<<"$broken" | sort -u -t: -k2 || true)
  check "$page: no name broken across lines (widths 40 to 120)" "" "$names"
  all_broken+=$broken
done
# What the check looks at is there: ordinary words ("re-encoded") do break.
[[ -n $all_broken ]] || check "words broken after their hyphen are seen" "some" "none"

finish man

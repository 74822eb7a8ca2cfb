# shellcheck shell=bash
# Sourced by the shell checks: check WHAT EXPECTED ACTUAL prints "ok: WHAT" or the two values,
# and counts the failures; finish ends the check with the count.
failures=0
check() {
  if [[ $2 == "$3" ]]; then
    echo "ok: $1"
  else
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
finish() {  # finish WHAT
  if ((failures)); then
    echo "$failures checks failed"
    exit 1
  fi
  echo "$1 checks passed"
}

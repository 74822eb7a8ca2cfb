# shellcheck shell=bash
# Sourced by the shell checks: check WHAT EXPECTED ACTUAL prints "ok: WHAT" or the two values,
# and counts the failures; skip WHAT WHY says that a part could not be checked here, which in
# CI (CI=true, where scripts/setup installs what every part needs) is a failure; finish ends
# the check with the count.
failures=0
check() {
  if [[ $2 == "$3" ]]; then
    echo "ok: $1"
  else
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
skip() {
  if [[ ${CI:-} == true ]]; then
    printf 'FAILED: %s: skipped in CI (%s)\n' "$1" "$2"
    failures=$((failures + 1))
  else
    printf 'skipped: %s (%s)\n' "$1" "$2"
  fi
}
finish() {  # finish WHAT
  if ((failures)); then
    echo "$failures checks failed"
    exit 1
  fi
  echo "$1 checks passed"
}

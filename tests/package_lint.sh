#!/usr/bin/env bash
# Checks a package that scripts/package built with lintian, as pedantic as it goes: no error
# and no warning (the overrides the package ships hold only the spellings of recmux's own
# messages), no hardening tag, since it is built with every flag dpkg-buildflags has, and no
# other tag either.
# Usage: package_lint.sh DEB
set -euo pipefail
deb=$1
# shellcheck source=tests/check_lib.sh
source "$(dirname "$0")/check_lib.sh"

rc=0
said=$(lintian --pedantic -E -I --show-overrides "$deb" 2>&1) || rc=$?
said=$(grep -v '^running with root privileges is not recommended!$' <<<"$said" || true)
echo "== lintian --pedantic -E -I --show-overrides $(basename "$deb")"
echo "$said"
check "lintian ran" 0 "$rc"
check "lintian: no error or warning" "" "$(grep -E '^[EW]: ' <<<"$said" || true)"
check "lintian: no hardening tag" "" "$(grep -E '^[A-Z]: .* hardening-' <<<"$said" || true)"
check "lintian: no other tag (information, pedantic, experimental)" "" "$(grep -E '^[IPX]: ' <<<"$said" || true)"
# Every override is used: one that matches nothing would hide nothing and say so.
check "lintian: the overrides match" "" "$(grep -E 'unused-override|mismatched-override' <<<"$said" || true)"

finish lint

#!/usr/bin/env bash
# Builds the Debian package from the build folder BUILD into a folder of its own and checks it
# with dpkg-deb: its control fields, that it holds exactly the three programs, the three man
# pages, /usr/share/doc/recmux (README, changelog, copyright) and lintian's overrides, that
# these are the project's own files, that the changelog names the package's version and
# maintainer, and that the packaged recmux-batch finds the packaged recmux beside it.
# Usage: package_check.sh BUILD SOURCE
set -euo pipefail
build=$1 source=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/recmux-package.XXXXXX")
trap 'rm -rf -- "$out"' EXIT
# shellcheck source=tests/check_lib.sh
source "$source/tests/check_lib.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
debs=("$out"/*.deb)
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"

check "file name" "recmux_0.1.0_$(dpkg --print-architecture).deb" "$(basename "$deb")"
check "package" recmux "$(dpkg-deb -f "$deb" Package)"
check "recommends" parallel "$(dpkg-deb -f "$deb" Recommends)"
# ffmpeg, jq (recmux-batch reads the results of its runs), bzip2 (for parallel's --env), and
# the C and C++ runtimes from dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//' | sort | tr '\n' ' ')
check "depends" "bzip2 ffmpeg jq libc6 libgcc-s1 libstdc++6 " "$depends"

# Exactly these files (folders aside), owned by root, with these modes.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort)
check "files" "-rw-r--r-- root/root ./usr/share/doc/recmux/README.md
-rw-r--r-- root/root ./usr/share/doc/recmux/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/recmux/copyright
-rw-r--r-- root/root ./usr/share/lintian/overrides/recmux
-rw-r--r-- root/root ./usr/share/man/man1/recmux-batch.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/recmux-result.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/recmux.1.gz
-rwxr-xr-x root/root ./usr/bin/recmux
-rwxr-xr-x root/root ./usr/bin/recmux-batch
-rwxr-xr-x root/root ./usr/bin/recmux-result" "$files"

dpkg-deb -x "$deb" "$out/root"
usr=$out/root/usr
cmp -s "$source/scripts/recmux-batch" "$usr/bin/recmux-batch" && same=yes || same=no
check "recmux-batch is the script" yes "$same"
for page in recmux.1 recmux-batch.1 recmux-result.1; do
  gzip -dc "$usr/share/man/man1/$page.gz" | cmp -s - "$source/$page" && same=yes || same=no
  check "$page.gz holds the man page" yes "$same"
done
doc=$usr/share/doc/recmux
for file in README.md:README.md copyright:packaging/copyright; do
  cmp -s "$doc/${file%%:*}" "$source/${file#*:}" && same=yes || same=no
  check "doc/${file%%:*} is ${file#*:}" yes "$same"
done
cmp -s "$usr/share/lintian/overrides/recmux" "$source/packaging/lintian-overrides" && same=yes || same=no
check "lintian/overrides/recmux is packaging/lintian-overrides" yes "$same"
gzip -dc "$doc/changelog.gz" >"$out/changelog"
cmp -s "$out/changelog" "$source/packaging/changelog" && same=yes || same=no
check "changelog.gz holds packaging/changelog" yes "$same"
# Its latest entry is this package: dpkg-parsechangelog reads it as Debian's tools do.
check "changelog version" "$(dpkg-deb -f "$deb" Version)" "$(dpkg-parsechangelog -l "$out/changelog" -S Version)"
check "changelog maintainer" "$(dpkg-deb -f "$deb" Maintainer)" "$(dpkg-parsechangelog -l "$out/changelog" -S Maintainer)"
check "recmux is stripped" "" "$(readelf -S "$usr/bin/recmux" | grep -o '\.debug_info' || true)"
rc=0
"$usr/bin/recmux" -h 2>"$out/usage" || rc=$?
check "recmux -h" "0 Usage of $usr/bin/recmux:" "$rc $(head -n1 "$out/usage")"
# An empty folder: the packaged recmux-batch runs the packaged recmux, which stops at once.
mkdir "$out/empty"
rc=0
line=$("$usr/bin/recmux-batch" --one --ffmpeg /bin/true --logs "$out/logs" "$out/empty") || rc=$?
check "recmux-batch runs the recmux beside it" \
  "1 failed  $out/empty/  0 MP4s, fatal stop: there is no ts file : $out/empty/" "$rc ${line%  (log*}"

finish package

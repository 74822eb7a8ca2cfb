#!/usr/bin/env bash
# On a bare Debian machine (CI runs it as root in a fresh minbase root, see .ci/bare-root):
# installs the package DEB with apt-get and what it depends on and recommends, as the README
# says, runs a small batch with the installed recmux-batch over a generated folder, then
# purges it with what it brought and checks that nothing of it is left.
# It changes the machine it runs on: never run it on one that matters.
# Usage: package_install_check.sh DEB
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/check_lib.sh
source "$here/check_lib.sh"
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600)
check "runs as root" 0 "$(id -u)"
out=$(mktemp -d "${TMPDIR:-/tmp}/recmux-install.XXXXXX")
trap 'rm -rf -- "$out"' EXIT

# Every path on this file system that is named after the package, but for this check's own
# files and what apt and dpkg keep for themselves.
named() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
    -o -path /var/cache/apt -o -path /var/lib/apt -o -path "$here" -o -path "$(dirname "$deb")" \) -prune \
    -o -name '*recmux*' -print | LC_ALL=C sort
}
named >"$out/before"

"${apt[@]}" update -q >/dev/null
rc=0
"${apt[@]}" install -y "$deb" >"$out/install.log" 2>&1 </dev/null || rc=$?
check "apt-get install ./$(basename "$deb")" 0 "$rc"
((rc == 0)) || tail -n 20 "$out/install.log"
check "installed" "install ok installed" "$(dpkg-query -W -f='${Status}' recmux 2>&1)"
check "parallel came with it (recommended)" "install ok installed" "$(dpkg-query -W -f='${Status}' parallel 2>&1)"

# A small batch: the sample folder, once with the recmux options, in a working folder of its
# own, with ffmpeg from the package's dependencies.
mkdir "$out/archive"
bash "$here/../scripts/make-sample" "$out/archive/day1" >/dev/null
cp -r "$out/archive/day1" "$out/archive/day2"
rc=0
(cd "$out" && recmux-batch -j 2 --logs "$out/logs" -concatM3u8 -ignoreNotExist "$out"/archive/*/) \
  >"$out/batch.out" 2>&1 || rc=$?
cat "$out/batch.out"
check "recmux-batch's exit status" 0 "$rc"
# The sample has a gap between playlists and a lost segment in each folder: done, filled.
check "recmux-batch: both folders done" "recmux-batch: 2 folders, 2 done (2 filled), 0 failed, 0 unfinished" \
  "$(grep '^recmux-batch: 2 folders' "$out/batch.out")"
for day in day1 day2; do
  check "$day: the MP4s" "1001_cam_0.mp4 1002_desk_0.mp4 1003_mic_0.mp4" \
    "$(cd "$out/archive/$day/mp4" 2>/dev/null && echo *.mp4)"
done
check "the man pages are installed" "/usr/share/man/man1/recmux-batch.1.gz /usr/share/man/man1/recmux-result.1.gz /usr/share/man/man1/recmux.1.gz" \
  "$(echo /usr/share/man/man1/recmux*.1.gz)"

# Purged with what it brought, nothing of it is left: no file of its own, no dpkg record, no
# path named after it. (apt keeps some of the packages it brought that another one
# recommends, such as xz-utils and ca-certificates: its own choice, not the package's.)
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p' >"$out/files"
rc=0
"${apt[@]}" purge -y --autoremove recmux >"$out/purge.log" 2>&1 </dev/null || rc=$?
check "apt-get purge --autoremove recmux" 0 "$rc"
check "no dpkg record is left" "" "$(dpkg-query -W -f='${Status}' recmux 2>/dev/null || true)"
left=''
while IFS= read -r f; do [[ ! -e $f && ! -L $f ]] || left+="$f "; done <"$out/files"
check "none of its files is left" "" "$left"
check "no path named after it is left" "$(cat "$out/before")" "$(named)"

finish install

#!/usr/bin/env bash
# Checks the deployment recipes that can be checked without systemd running, a Docker engine
# or a cluster:
# - the systemd service and timer with systemd-analyze verify (skipped, with a message, where
#   it is not installed; a failure in CI), and the service's command as systemd runs it, over a generated
#   archive with a stand-in recmux-batch: the folders it gets (lost+found left out), the
#   mount points it must check, that it is the process started (so that a stop reaches
#   it), and a second start that finds the lock held;
# - the Dockerfile, read instruction by instruction (its RUN lines by sh -n, its JSON forms
#   by Python), and the build context that image-context makes from a package.
# The Kubernetes Job is checked by kubernetes_check.sh.
# Usage: deploy_check.sh SOURCE
set -euo pipefail
source=$1
deploy=$source/deploy
out=$(mktemp -d "${TMPDIR:-/tmp}/recmux-deploy.XXXXXX")
trap 'rm -rf -- "$out"' EXIT
# shellcheck source=tests/check_lib.sh
source "$source/tests/check_lib.sh"
# Debian's Python, with the yaml module (scripts/setup installs both).
python=/usr/bin/python3

# stand_in NAME BODY: an executable NAME in $out/bin (put first on PATH where it is used).
mkdir "$out/bin"
stand_in() {
  printf '#!/bin/sh\n%s\n' "$2" >"$out/bin/$1"
  chmod 755 "$out/bin/$1"
}
# A recmux-batch that prints its arguments and its standard input, and takes SLEEP seconds;
# its process id into $PIDFILE when that is set.
# shellcheck disable=SC2016  # expanded by the stand-in
stand_in recmux-batch '[ -z "$PIDFILE" ] || echo $$ >"$PIDFILE"; echo "args: $*"; sed "s/^/folder: /"; sleep "${SLEEP:-0}"'

# ---- systemd -------------------------------------------------------------------------------

service=$deploy/systemd/recmux-batch.service timer=$deploy/systemd/recmux-batch.timer
if command -v systemd-analyze >/dev/null; then
  # Anything it says is a fault: a bad value is only a warning ("ignoring") with status 0.
  # The man page it would look for is installed with the package, not here.
  rc=0
  said=$(systemd-analyze verify --man=no "$service" "$timer" 2>&1) || rc=$?
  check "systemd-analyze verify" "0 " "$rc $said"
else
  skip "systemd-analyze verify" "systemd-analyze is not installed; Debian package systemd"
fi

# The service's ExecStart as systemd runs it: lines joined, "$$" made "$", then split into
# words as a shell does (systemd's quoting agrees for this line). The lock is in $out.
exec_start=$(sed -n '/^ExecStart=/,/[^\\]$/p' "$service" | sed 's/^ExecStart=//; s/\\$/ /' | tr -d '\n')
exec_start=${exec_start//\$\$/\$}
exec_start=${exec_start//\/run\/lock\/recmux-batch.lock/$out\/lock}
exec_words=()
eval "exec_words=($exec_start)"
mkdir -p "$out/archive/room 2" "$out/archive/room 1" "$out/archive/b" "$out/archive/lost+found" "$out/run"
: >"$out/archive/not-a-folder"
run_service() {
  ARCHIVE=$out/archive LOGS=$out/logs OPTIONS='-j 2 -concatM3u8 -o /srv/mp4/{/}/' \
    RUNTIME_DIRECTORY=$out/run PATH=$out/bin:$PATH "${exec_words[@]}"
}
check "service: recmux-batch's arguments and folders" "args: --logs $out/logs -j 2 -concatM3u8 -o /srv/mp4/{/}/
folder: $out/archive/b
folder: $out/archive/room 1
folder: $out/archive/room 2" "$(run_service)"
check "service: the mount points to check" "args: --logs $out/logs --mounted / --mounted $out/archive -j 2 -concatM3u8 -o /srv/mp4/{/}/" \
  "$(MOUNTS="/ $out/archive" run_service | head -n 1)"
# The process that systemd starts becomes recmux-batch: its main process, which a stop reaches.
(
  export ARCHIVE=$out/archive LOGS=$out/logs RUNTIME_DIRECTORY=$out/run PIDFILE=$out/batch.pid PATH=$out/bin:$PATH
  exec "${exec_words[@]}" >/dev/null
) &
started=$!
wait "$started"
check "service: recmux-batch is the process started" "$started" "$(cat "$out/batch.pid")"
check "service: it requires the mounts" "RequiresMountsFor=/srv/archive /srv/mp4" "$(grep '^RequiresMountsFor=' "$service")"
# While one run holds the lock, a second start ends at once with status 75.
SLEEP=1 run_service >"$out/first" &
first=$!
for _ in $(seq 50); do [[ -s $out/first ]] && break; sleep 0.1; done
rc=0
second=$(run_service) || rc=$?
check "service: a second start while the first runs" "75 " "$rc $second"
wait "$first"
check "service: the first run went on" "args: --logs $out/logs -j 2 -concatM3u8 -o /srv/mp4/{/}/" "$(head -n 1 "$out/first")"
check "service: SuccessExitStatus takes the lock's status" "SuccessExitStatus=75" "$(grep '^SuccessExitStatus=' "$service")"

# ---- the image -----------------------------------------------------------------------------

dockerfile=$deploy/kubernetes/Dockerfile
# One instruction per line: comments dropped, continued lines joined.
sed '/^[[:space:]]*#/d; /^[[:space:]]*$/d' "$dockerfile" | sed -e ':a' -e '/\\$/N; s/\\\n//; ta' >"$out/instructions"
unknown=$(awk '{ print toupper($1) }' "$out/instructions" |
  grep -vxE 'FROM|ARG|ENV|COPY|ADD|RUN|USER|WORKDIR|ENTRYPOINT|CMD|LABEL|EXPOSE|VOLUME|STOPSIGNAL|HEALTHCHECK|SHELL|ONBUILD' || true)
check "Dockerfile: known instructions only" "" "$unknown"
check "Dockerfile: one FROM" "1" "$(grep -c '^FROM ' "$out/instructions")"
bad_run=''
while IFS= read -r run; do
  sh -n -c "$run" 2>/dev/null || bad_run+="$run"$'\n'
done < <(sed -n 's/^RUN //p' "$out/instructions")
check "Dockerfile: RUN lines are sh" "" "$bad_run"
json_forms=$(sed -n 's/^\(ENTRYPOINT\|CMD\) //p' "$out/instructions" |
  "$python" -c 'import json, sys; print(" ".join(str(len(json.loads(l))) for l in sys.stdin))')
check "Dockerfile: ENTRYPOINT and CMD are JSON arrays" "3 2" "$json_forms"
# The package comes from the VERSION argument, declared before the COPY that uses it.
check "Dockerfile: VERSION, then the package" "ARG VERSION
COPY recmux_\${VERSION}_\${ARCH}.deb /tmp/" "$(grep -E '^(ARG VERSION|COPY )' "$out/instructions")"
user=$(sed -n 's/^USER //p' "$out/instructions")
check "Dockerfile: runs as user 10001" "10001:10001" "$user"
check "Dockerfile: TZ" "ENV TZ=Etc/UTC" "$(grep '^ENV TZ=' "$out/instructions")"

# The build context from a package: the Dockerfile and that package, named as COPY wants it.
mkdir -p "$out/pkg/DEBIAN"
printf 'Package: recmux\nVersion: 9.8.7\nArchitecture: amd64\nMaintainer: test <t@localhost>\nDescription: test\n' \
  >"$out/pkg/DEBIAN/control"
dpkg-deb --root-owner-group -b "$out/pkg" "$out/test.deb" >/dev/null
command=$("$deploy/kubernetes/image-context" --deb "$out/test.deb" "$out/context")
check "image-context: the docker build command" \
  "docker build --build-arg VERSION=9.8.7 --build-arg ARCH=amd64 -t recmux:9.8.7 $out/context" "$command"
check "image-context: the context's files" "Dockerfile recmux_9.8.7_amd64.deb" "$(cd "$out/context" && echo *)"
rc=0
"$deploy/kubernetes/image-context" --deb "$out/test.deb" "$out/context" 2>/dev/null || rc=$?
check "image-context: a folder that is not empty is refused" 2 "$rc"

finish deploy

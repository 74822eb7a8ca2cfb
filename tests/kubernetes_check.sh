#!/usr/bin/env bash
# The Kubernetes Job (deploy/kubernetes/recmux-job.yaml), offline: the steps in its comment
# run with a stand-in kubectl over two lists (3 folders with blank lines, and 150), and each
# Job they create checked
# - against Kubernetes' own API types (the kubernetes-types package) by the TypeScript
#   compiler with --strict: every field known, of its type, in its place;
# - against the cross-field rules of Kubernetes' Job validation that the recipe relies on
#   (maxFailedIndexes <= completions, FailIndex only with backoffLimitPerIndex, ...);
# - for what the recipe promises: a name per run, evictions not counted against an index,
#   no walk over the whole archive at each pod start, a folder list of any size (a file on
#   the archive volume, not a ConfigMap), the pods' user the image's;
# and the pod's script run for a folder and for an empty line.
# Usage: kubernetes_check.sh BUILD SOURCE
set -euo pipefail
source=$(cd "$2" && pwd)
# shellcheck source=tests/engine_lib.sh
source "$source/tests/engine_lib.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/recmux-kube.XXXXXX")
undo "rm -rf -- '$out'"
python=/usr/bin/python3
npm_dir=/opt/recmux-tests/npm   # scripts/setup installs typescript and kubernetes-types there
tsc=$npm_dir/node_modules/typescript/bin/tsc
[[ -f $tsc && -d $npm_dir/node_modules/kubernetes-types ]] ||
  cannot_run "typescript and kubernetes-types are not in $npm_dir (scripts/setup installs them)"
command -v node >/dev/null || cannot_run "node is not installed"
command -v envsubst >/dev/null || cannot_run "envsubst is not installed (gettext-base)"
"$python" -c 'import yaml' 2>/dev/null || cannot_run "Python's yaml module is not installed (python3-yaml)"
manifest=$source/deploy/kubernetes/recmux-job.yaml

# Stand-ins: kubectl keeps the manifests it is asked to create or apply; date gives each run
# a new time.
mkdir -p "$out/bin" "$out/kube" "$out/srv/archive"
cat >"$out/bin/kubectl" <<EOF
#!/bin/sh
case "\$1 \$2 \$3" in
  "create -f -" | "apply -f -") n=\$(ls "$out/kube" | wc -l); cat >"$out/kube/created-\$((n + 1)).yaml" ;;
  "create configmap "*) ;;
  *) echo "kubectl stand-in: \$*" >&2; exit 1 ;;
esac
EOF
cat >"$out/bin/date" <<EOF
#!/bin/sh
n=\$(cat "$out/date-count" 2>/dev/null || echo 0); n=\$((n + 1)); echo "\$n" >"$out/date-count"
echo "20261215-10000\$n"
EOF
chmod 755 "$out/bin/kubectl" "$out/bin/date"

# The steps as the comment gives them (its lines that begin with "#   "), with this check's
# folder for the machine's mount of the archive volume.
sed -n 's/^#   //p' "$manifest" | sed "s|/srv/archive|$out/srv/archive|g" >"$out/steps"
run_steps() {  # run_steps LIST
  mkdir -p "$out/run"
  cp "$manifest" "$out/run/"
  cp "$1" "$out/run/folders.txt"
  (cd "$out/run" && PATH=$out/bin:$PATH bash -euo pipefail "$out/steps")
}
printf '/archive/a\n\n/archive/b c\n  \n/archive/d' >"$out/short.txt"
seq -f '/archive/room %g' 150 >"$out/long.txt"
run_steps "$out/short.txt"
run_steps "$out/long.txt"
check "two runs: two Jobs created" "created-1.yaml created-2.yaml" "$(cd "$out/kube" && echo *)"

# ---- Kubernetes' types -----------------------------------------------------------------------

mkdir "$out/ts"
ln -s "$npm_dir/node_modules" "$out/ts/node_modules"
for f in "$out"/kube/created-*.yaml; do
  n=$(basename "$f" .yaml)
  {
    echo "import type { Job } from 'kubernetes-types/batch/v1';"
    printf 'export const job: Job = '
    "$python" -c 'import json, sys, yaml; print(json.dumps(yaml.safe_load(open(sys.argv[1])), indent=1) + ";")' "$f"
  } >"$out/ts/${n//-/_}.ts"
done
rc=0
said=$(cd "$out/ts" && node "$tsc" --strict --noEmit --target es2020 --moduleResolution node ./*.ts 2>&1) || rc=$?
check "the Jobs type-check against kubernetes-types with tsc --strict" "0 " "$rc $said"
# The compiler does find a misplaced or misspelled field (so that the check above means it).
sed 's/"runAsNonRoot"/"runAsNonRoott"/' "$out/ts/created_1.ts" >"$out/ts/bad.ts"
rc=0
(cd "$out/ts" && node "$tsc" --strict --noEmit --moduleResolution node bad.ts >/dev/null 2>&1) || rc=$?
check "tsc refuses a misspelled field" "refused" "$( ((rc != 0)) && echo refused || echo accepted)"

# ---- Kubernetes' rules and the recipe's promises ---------------------------------------------

user=$(sed -n 's/^USER //p' "$source/deploy/kubernetes/Dockerfile")
"$python" - "$user" "$out"/kube/created-*.yaml >"$out/rules" <<'PY'
import re, sys, yaml

def settings_of(job):
    """The Job's settings and its pod's, under the field name Kubernetes' API gives them."""
    return job['spec'], job['spec']['template']['spec']

def faults(job):
    """What Kubernetes' Job validation (or the recipe's promise) refuses in `job`."""
    bad = []
    settings, pod = settings_of(job)
    name = job['metadata']['name']
    # Job names go into the pods' job-name label: a DNS label of at most 63 characters.
    if not re.fullmatch(r'[a-z0-9]([-a-z0-9]*[a-z0-9])?', name) or len(name) > 63:
        bad.append(f'name {name!r} is not a DNS label of at most 63 characters')
    completions, parallelism = settings.get('completions'), settings.get('parallelism', 1)
    if settings.get('completionMode') == 'Indexed':
        if not isinstance(completions, int) or completions < 0:
            bad.append('an Indexed Job needs completions')
        if parallelism > 100000:
            bad.append('parallelism above 100000 for an Indexed Job')
    per_index = settings.get('backoffLimitPerIndex')
    max_failed = settings.get('maxFailedIndexes')
    if max_failed is not None:
        if per_index is None:
            bad.append('maxFailedIndexes without backoffLimitPerIndex')
        if isinstance(completions, int) and max_failed > completions:
            bad.append(f'maxFailedIndexes {max_failed} must be less than or equal to completions {completions}')
        if max_failed > 100000:
            bad.append('maxFailedIndexes above 100000')
    if per_index is not None and isinstance(completions, int) and completions > 100000:
        bad.append('completions above 100000 with backoffLimitPerIndex')
    containers = {c['name'] for c in pod['containers']}
    rules = settings.get('podFailurePolicy', {}).get('rules', [])
    if rules and pod.get('restartPolicy') != 'Never':
        bad.append('podFailurePolicy needs restartPolicy Never')
    for r in rules:
        if ('onExitCodes' in r) == ('onPodConditions' in r):
            bad.append('a podFailurePolicy rule needs exactly one of onExitCodes, onPodConditions')
        if r['action'] not in ('Count', 'FailJob', 'FailIndex', 'Ignore'):
            bad.append(f'unknown action {r["action"]}')
        if r['action'] == 'FailIndex' and per_index is None:
            bad.append('FailIndex needs backoffLimitPerIndex')
        codes = r.get('onExitCodes')
        if codes:
            if codes.get('containerName') not in (None, *containers):
                bad.append(f'onExitCodes names no container: {codes.get("containerName")}')
            if codes['operator'] == 'In' and 0 in codes['values']:
                bad.append('onExitCodes In may not hold 0')
    security = pod.get('securityContext', {})
    if security.get('fsGroupChangePolicy', 'Always') not in ('OnRootMismatch', 'Always'):
        bad.append('fsGroupChangePolicy is OnRootMismatch or Always')
    if security.get('runAsNonRoot') and security.get('runAsUser') == 0:
        bad.append('runAsNonRoot with runAsUser 0')
    return bad

def promises(job, user):
    """What the recipe promises beyond validity."""
    bad = []
    settings, pod = settings_of(job)
    rules = settings.get('podFailurePolicy', {}).get('rules', [])
    if not any(r['action'] == 'Ignore' and any(c['type'] == 'DisruptionTarget' for c in r.get('onPodConditions', []))
               for r in rules):
        bad.append('evictions and drains count against an index (no Ignore rule for DisruptionTarget)')
    if pod.get('securityContext', {}).get('fsGroupChangePolicy') != 'OnRootMismatch':
        bad.append('each pod start walks the whole archive (fsGroupChangePolicy is not OnRootMismatch)')
    if any('configMap' in v for v in pod.get('volumes', [])):
        bad.append('the folder list is in a ConfigMap (at most 1 MiB)')
    security = pod['securityContext']
    if f'{security["runAsUser"]}:{security["runAsGroup"]}' != user:
        bad.append(f'the pods run as {security["runAsUser"]}:{security["runAsGroup"]}, the image as {user}')
    return bad

names = []
for path in sys.argv[2:]:
    job = yaml.safe_load(open(path))
    names.append(job['metadata']['name'])
    for fault in faults(job) + promises(job, sys.argv[1]):
        print(f'{path.rsplit("/", 1)[1]}: {fault}')
    settings = settings_of(job)[0]
    print('completions', settings['completions'], 'maxFailedIndexes', settings.get('maxFailedIndexes'))
if len(set(names)) != len(names):
    print('the runs share the name', names[0])
PY
check "the Jobs by Kubernetes' rules and the recipe's promises" "completions 3 maxFailedIndexes 3
completions 150 maxFailedIndexes 100" "$(cat "$out/rules")"

# ---- the lists and the pod's script ----------------------------------------------------------

lists=("$out"/srv/archive/recmux-lists/*.txt)
check "each run's list is on the archive volume, blank lines dropped" "2 /archive/a
/archive/b c
/archive/d" "${#lists[@]} $(cat "${lists[0]}")"
"$python" - "$out/kube/created-1.yaml" "$out/pod.sh" "$out/list-path" <<'PY'
import sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
container = job['spec']['template']['spec']['containers'][0]  # Kubernetes' field names
open(sys.argv[2], 'w').write(container['args'][2])
open(sys.argv[3], 'w').write(next(e['value'] for e in container['env'] if e['name'] == 'LIST'))
PY
check "the pod reads the run's list" "/archive/recmux-lists/$(basename "${lists[0]}")" "$(cat "$out/list-path")"
# A recmux-batch that prints its arguments.
printf '#!/bin/sh\necho "args: $*"\n' >"$out/bin/recmux-batch"
chmod 755 "$out/bin/recmux-batch"
pod() {  # pod LIST INDEX
  LIST=$1 JOB_COMPLETION_INDEX=$2 PATH=$out/bin:$PATH bash "$out/pod.sh" </dev/null 2>&1
}
check "pod: index 1 runs its folder" "args: --one --logs /archive/recmux-logs -concatM3u8 -- /archive/b c" \
  "$(pod "${lists[0]}" 1)"
rc=0
said=$(pod "$out/short.txt" 3) || rc=$?
check "pod: an empty line is refused" "2 line 4 of $out/short.txt is empty or missing: drop blank lines before counting them" "$rc $said"

finish kubernetes

#!/usr/bin/env bash
# Runs the README's "Many machines" recipes exactly as written (taken from
# the README by tools/readme-recipe.sh), each with the environment variables
# its engine sets, over a test tree, and checks that together the runs made
# one output per source and no source twice.
# Usage: many_machines_recipes_test.sh PLAVENOR_BATCH
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/many-machines-lib.sh"
recipe() { "$root/tools/readme-recipe.sh" "$1" "$root/README.md"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$1")" "$work/bin/plavenor-batch"
export PATH="$work/bin:$PATH"
make_photo_tree "$work/tree"
failures=0

# fresh NAME: a folder holding a copy of the tree, for one recipe.
fresh() {
    cp -r "$work/tree" "$work/$1"
    echo "$work/$1"
}

verdict() {
    if "$@"; then
        return
    fi
    failures=$((failures + 1))
}

echo "== Slurm job array"
dir=$(fresh slurm)
recipe slurm >"$dir/thumbs.sbatch"
tasks=$(sed -n 's/^#SBATCH --array=1-\([0-9]*\)$/\1/p' "$dir/thumbs.sbatch")
[ -n "$tasks" ] || { echo "no '#SBATCH --array=1-N' line"; exit 1; }
for id in $(seq "$tasks"); do
    (cd "$dir" && SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_COUNT=$tasks SLURM_ARRAY_TASK_MIN=1 \
        SLURM_ARRAY_TASK_MAX=$tasks sh thumbs.sbatch >"slurm-1_$id.out" 2>&1) &
done
wait
verdict check_one_output_per_source "$dir" thumbs
verdict check_summaries "$dir" "$dir"/slurm-1_*.out

echo "== Kubernetes Indexed Job"
dir=$(fresh kubernetes)
job=$(recipe kubernetes)
completions=$(sed -n 's/^  completions: \([0-9]*\)$/\1/p' <<<"$job")
shards=$(sed -n '/- name: SHARDS/{n;s/^ *value: "\([0-9]*\)"$/\1/p}' <<<"$job")
command=$(sed -n "s/^ *args: \['\(.*\)'\]\$/\1/p" <<<"$job")
[ -n "$completions" ] && [ "$shards" = "$completions" ] && [ -n "$command" ] ||
    { echo "completions '$completions', SHARDS '$shards', args '$command'"; exit 1; }
for ((index = 0; index < completions; index++)); do
    (cd "$dir" && JOB_COMPLETION_INDEX=$index SHARDS=$shards sh -c "$command" >"pod-$index.log" 2>&1) &
done
wait
verdict check_one_output_per_source "$dir" thumbs
verdict check_summaries "$dir" "$dir"/pod-*.log

echo "== GNU parallel over shards"
dir=$(fresh parallel-shards)
(cd "$dir" && sh -c "$(recipe parallel-shards)")
verdict check_one_output_per_source "$dir" thumbs

echo "== GNU parallel over path lists"
dir=$(fresh parallel-lists)
(cd "$dir" && sh -c "$(recipe parallel-lists)")
verdict check_one_output_per_source "$dir" thumbs/photos

echo "== a share outside 1..N is a usage error"
for shard in 0/4 5/4 1/0 x; do
    status=0
    (cd "$work/tree" && plavenor-batch -q -r -o thumbs --shard "$shard" photos 2>/dev/null) || status=$?
    if [ "$status" -ne 2 ] || [ -e "$work/tree/thumbs" ]; then
        echo "--shard $shard: exit status $status, expected 2 and no output"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ]

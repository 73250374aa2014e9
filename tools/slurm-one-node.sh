#!/usr/bin/env bash
# Starts a one-node Slurm cluster on this machine, runs the README's Slurm
# recipe (a job array of 4, each task converting its --shard) over a test
# tree, checks that every source got exactly one output and none was made
# twice, and stops the cluster again. A demonstration and check of the
# recipe, not part of `make test`: it installs Debian's slurm-wlm and munge
# with apt-get and starts their daemons, so it needs root. Everything else
# (configuration, keys, state, logs) stays in a temporary folder, which is
# removed at the end unless KEEP=1.
# Usage: tools/slurm-one-node.sh [PLAVENOR_BATCH]   (default: the release build's)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/release/cli/plavenor-batch}")
. "$root/tools/many-machines-lib.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: needs root, to install slurm-wlm and munge and run their daemons" >&2
    exit 2
fi
if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
    echo "== installing slurm-wlm and munge"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends slurm-wlm munge >/dev/null
fi

state=$(mktemp -d /tmp/slurm-one-node.XXXXXX)
chmod 755 "$state"
pids=()
stop() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    if [ "${KEEP:-0}" = 1 ]; then
        echo "state kept in $state"
    else
        rm -rf "$state"
    fi
}
trap stop EXIT

# munge authenticates the Slurm daemons and commands to each other; this one
# has its own key and socket.
mkdir -m 755 "$state/munge"
mungekey --create --keyfile="$state/munge/munge.key"
munged --foreground --force --key-file="$state/munge/munge.key" --socket="$state/munge/socket" \
    --pid-file="$state/munge/munged.pid" --seed-file="$state/munge/seed" >"$state/munged.log" 2>&1 &
pids+=($!)

# No cgroups and no systemd in a container: processes are tracked through
# their parents (proctrack/linuxproc), tasks are not bound (task/none), and
# both daemons run as root.
host=$(hostname -s)
mkdir -p "$state/ctld" "$state/d"
export SLURM_CONF=$state/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=onenode
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$state/munge/socket
SlurmctldPort=16817
SlurmdPort=16818
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/d
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=one Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -i >"$state/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N "$host" >"$state/slurmd.out" 2>&1 &
pids+=($!)

echo "== $(sinfo --version), node $host with $(nproc) CPUs"
for ((tries = 0; ; tries++)); do
    node_state=$(sinfo -h -N -o %T 2>/dev/null || true)
    [ "$node_state" = idle ] && break
    if [ "$tries" -ge 60 ]; then
        echo "the node did not become idle (state '$node_state'); the daemons said:"
        tail -n 20 "$state"/*.log "$state"/*.out
        exit 1
    fi
    sleep 1
done
sinfo

work=$state/work
mkdir -p "$work/bin"
ln -s "$program" "$work/bin/plavenor-batch"
export PATH="$work/bin:$PATH"
make_photo_tree "$work"
"$root/tools/readme-recipe.sh" slurm "$root/README.md" >"$work/thumbs.sbatch"
echo "== thumbs.sbatch, from the README"
cat "$work/thumbs.sbatch"

echo "== sbatch thumbs.sbatch"
cd "$work"
job=$(sbatch --parsable thumbs.sbatch)
echo "job $job"
for ((tries = 0; ; tries++)); do
    [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
    if [ "$tries" -ge 300 ]; then
        echo "the job did not end within 5 minutes:"
        squeue
        tail -n 20 "$state"/*.log "$state"/*.out
        exit 1
    fi
    sleep 1
done

echo "== the tasks' output"
for out in slurm-"$job"_*.out; do
    echo "-- $out"
    cat "$out"
done
echo "== check"
check_one_output_per_source "$work" thumbs
check_summaries "$work" slurm-"$job"_*.out
echo "== result: the Slurm recipe made one output for each source"

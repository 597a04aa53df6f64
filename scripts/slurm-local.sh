#!/usr/bin/env bash
# A one-machine Slurm cluster in a folder of its own: munged, slurmctld and slurmd with every key,
# socket, state, spool, pid and log file inside that folder, on ports nobody else listens on.
#
# Usage: scripts/slurm-local.sh up DIR [--cpus N] [--owner PID]
#        scripts/slurm-local.sh down DIR
#
# up writes DIR/slurm.conf and a munge key, starts the three daemons, waits until the node is idle
# and prints the line to paste into a shell (export SLURM_CONF=DIR/slurm.conf). With --owner, a
# watchdog brings the cluster down as soon as process PID has gone, so a test that is killed leaves
# no daemon behind. down cancels the cluster's jobs, then stops every process up recorded, by the PID
# it recorded and only if that process still names DIR on its command line (a PID can be reused).
# Exit status: 0 done; 2 usage; 3 Slurm or munge is not installed; 1 the cluster did not come up
# (the reason and the end of the daemons' logs are printed, and whatever had started is stopped).
set -euo pipefail

die() { echo "slurm-local: $*" >&2; exit 1; }
usage() { echo "usage: $0 up DIR [--cpus N] [--owner PID] | down DIR" >&2; exit 2; }

[ $# -ge 2 ] || usage
action=$1
dir=$2
shift 2
cpus=$(nproc)
owner=
while [ $# -gt 0 ]; do
  case $1 in
    --cpus) [ $# -ge 2 ] || usage; cpus=$2; shift 2 ;;
    --owner) [ $# -ge 2 ] || usage; owner=$2; shift 2 ;;
    *) usage ;;
  esac
done
[[ $cpus =~ ^[1-9][0-9]*$ ]] || { echo "slurm-local: --cpus $cpus is not a number of CPUs (1 or more)" >&2; exit 2; }
[ -z "$owner" ] || [[ $owner =~ ^[1-9][0-9]*$ ]] || { echo "slurm-local: --owner $owner is not a PID" >&2; exit 2; }

# The daemons insist on absolute paths.
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
dir=${dir%/}
conf=$dir/slurm.conf

# Is PID alive and started for this cluster? Its command line names the folder.
ours() {
  local pid=$1
  [[ $pid =~ ^[0-9]+$ ]] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$dir/"
}

stop_pid_file() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(tr -dc '0-9' <"$file")
  # The watchdog runs down itself.
  if [ -n "$pid" ] && [ "$pid" != $$ ] && ours "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do ours "$pid" || break; sleep 0.1; done
    if ours "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  fi
  rm -f "$file"
}

down() {
  [ -d "$dir" ] || return 0
  if [ -f "$conf" ] && [ -f "$dir/slurmctld.pid" ]; then
    export SLURM_CONF=$conf
    # Jobs first, so no task is left running on a node whose daemon has gone.
    local jobs
    jobs=$(timeout 10 squeue -h -o %A 2>/dev/null | sort -u || true)
    if [ -n "$jobs" ]; then
      # shellcheck disable=SC2086
      timeout 10 scancel $jobs 2>/dev/null || true
      for _ in $(seq 100); do
        [ -z "$(timeout 5 squeue -h -o %A 2>/dev/null || true)" ] && break
        sleep 0.1
      done
    fi
    # Whatever the tasks left: slurmd knows their PIDs.
    local pids
    pids=$(timeout 5 scontrol listpids 2>/dev/null | awk 'NR > 1 && $1 ~ /^[0-9]+$/ {print $1}' || true)
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
  fi
  stop_pid_file "$dir/watchdog.pid"
  stop_pid_file "$dir/slurmd.pid"
  stop_pid_file "$dir/slurmctld.pid"
  stop_pid_file "$dir/munged.pid"
}

# A TCP port nobody listens on, from the kernel's own table.
free_port() {
  local port hex
  while :; do
    port=$((20000 + RANDOM % 20000))
    hex=$(printf ':%04X ' "$port")
    grep -qi -- "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null || { echo "$port"; return; }
  done
}

show_logs() {
  for log in munged.log slurmctld.log slurmd.log; do
    [ -f "$dir/$log" ] && { echo "--- $dir/$log (last lines)" >&2; tail -n 15 "$dir/$log" >&2; }
  done
}

fail_up() {
  echo "slurm-local: $*" >&2
  show_logs
  down
  exit 1
}

up() {
  for tool in munged slurmctld slurmd sinfo squeue sbatch scontrol; do
    command -v "$tool" >/dev/null ||
      { echo "slurm-local: $tool is not installed (Debian packages slurm-wlm and munge; scripts/install-deps.sh test)" >&2; exit 3; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "slurm-local: the daemons run as root here (SlurmUser=root); run as root" >&2; exit 3; }
  if [ -f "$dir/slurmctld.pid" ] && ours "$(tr -dc '0-9' <"$dir/slurmctld.pid")"; then
    die "a cluster is already running in $dir (scripts/slurm-local.sh down $dir first)"
  fi
  mkdir -p "$dir/spool/ctld" "$dir/spool/d"
  chmod 700 "$dir"
  local host ctld_port d_port
  host=$(hostname -s)
  ctld_port=$(free_port)
  d_port=$(free_port)
  while [ "$d_port" = "$ctld_port" ]; do d_port=$(free_port); done

  # A fresh key for this cluster only; munged refuses one others can read.
  ( umask 077; head -c 1024 /dev/urandom >"$dir/munge.key" )
  munged --key-file="$dir/munge.key" --socket="$dir/munge.socket" --pid-file="$dir/munged.pid" \
         --log-file="$dir/munged.log" --seed-file="$dir/munged.seed" --force ||
    fail_up "munged did not start"

  cat >"$conf" <<EOF
# A one-machine cluster written by scripts/slurm-local.sh; everything it keeps is in $dir.
ClusterName=spanlet-local
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/spool/ctld
SlurmdSpoolDir=$dir/spool/d
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
# A cancelled task is killed after 2 s instead of 30, and a finished job stays visible to squeue
# for 10 minutes, which is what farm status reads.
KillWait=2
MinJobAge=600
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$conf
  slurmctld -f "$conf" -i || fail_up "slurmctld did not start"
  slurmd -f "$conf" || fail_up "slurmd did not start"

  local state=
  for _ in $(seq 300); do
    state=$(timeout 5 sinfo -h -n "$host" -o %t 2>/dev/null || true)
    [ "$state" = idle ] && break
    sleep 0.1
  done
  [ "$state" = idle ] || fail_up "the node did not become idle within 30 s (state: ${state:-none})"

  if [ -n "$owner" ]; then
    # The watchdog names the folder on its command line, so down recognises it by PID and folder.
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; exec "$2" down "$3"' \
      watchdog "$owner" "$(readlink -f "$0")" "$dir/" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/watchdog.pid"
  fi
  echo "slurm-local: cluster up in $dir (node $host, $cpus CPUs, partition local)"
  echo "export SLURM_CONF=$conf"
}

case $action in
  up) up ;;
  down) down; echo "slurm-local: cluster in $dir stopped" ;;
  *) usage ;;
esac

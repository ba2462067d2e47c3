#!/usr/bin/env bash
# Renders a small generated folder the way a farm would: starts a one-node Slurm cluster on
# this machine (munge, slurmctld and slurmd from Debian's packages, configured on 127.0.0.1),
# plans the batch once, submits tonal-dock-shard.sbatch as a job array, waits for it, prints
# the merged summary; then cancels a shard mid-render and checks that it ends cleanly and
# that the same shard submitted again completes; stops everything it started. Nothing under
# /etc is touched:
# the daemons and the clients read a generated slurm.conf through SLURM_CONF, and that names
# a munge socket of its own.
#
# Usage, as root: deploy/slurm/try-local-cluster.sh [CLI]
#   CLI      the tonal-dock-cli to run (or $TONAL_DOCK_CLI; default build/cli/tonal-dock-cli)
#   SHARDS   how many array tasks (default 3)
#   KEEP_TMP=1  leaves the temporary folder (logs, plan, outputs) for a look afterwards
# Packages: slurmctld slurmd slurm-client munge ffmpeg
# Exit status 0 when every shard reported, every clip finished and no temporary file is left,
# otherwise non-zero (the shards' output is shown then).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cli="${1:-${TONAL_DOCK_CLI:-$repo/build/cli/tonal-dock-cli}}"
shards="${SHARDS:-3}"
started=$SECONDS

fail() { echo "Fehler: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "muss als root laufen (slurmd startet Jobs als beliebiger Benutzer)"
for tool in munged mungekey slurmctld slurmd sbatch squeue scancel scontrol sinfo ffmpeg; do
  command -v "$tool" >/dev/null || fail "$tool fehlt (Pakete: slurmctld slurmd slurm-client munge ffmpeg)"
done
[ -x "$cli" ] || fail "$cli ist kein ausführbares Programm"
cli="$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")"

tmp="$(mktemp -d /tmp/tonal-dock-slurm.XXXXXX)"
pids=()
export SLURM_CONF="$tmp/etc/slurm.conf"

show_logs() { # the shards' output when they ran, otherwise the daemons' last words
  local logs=("$tmp"/log/shard-*.log)
  [ -e "${logs[0]}" ] || logs=("$tmp"/log/munged.log "$tmp"/log/slurm*)
  for log in "${logs[@]}"; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log")" >&2
    tail -n 20 "$log" >&2
  done
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # Jobs still running belong to slurmstepd processes that outlive slurmd: cancel them while
  # the controller still answers, and give their shards Slurm's SIGTERM to stop cleanly.
  if ((${#pids[@]} >= 2)) && [ -n "$(squeue -h -o %i 2>/dev/null)" ]; then
    scancel --full --quiet --user=root 2>/dev/null || true
    for _ in $(seq 50); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  ((status == 0)) || show_logs
  # The daemons in reverse order of their start, each by its own process id.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ -n "${KEEP_TMP:-}" ]; then echo "Temporärer Ordner bleibt: $tmp" >&2; else rm -rf "$tmp"; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds
  local limit=$(($1 * 5)) what=$2
  shift 2
  for _ in $(seq "$limit"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  fail "$what"
}

mkdir -p "$tmp"/{etc,log,munge,state,spool,share/clips}
# munged refuses a socket in a folder that others cannot enter; mktemp makes its folder 0700.
chmod 755 "$tmp" "$tmp/munge"

# munge, with a key and a socket of its own.
mungekey --create --keyfile="$tmp/munge/munge.key"
munged --foreground --key-file="$tmp/munge/munge.key" --socket="$tmp/munge/socket" \
  --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/seed" \
  --log-file="$tmp/log/munged.log" 2>"$tmp/log/munged.out" &
pids+=($!)
wait_for 10 "munged startet nicht" test -S "$tmp/munge/socket"

# Slurm: one node, this machine, on ports of its own so that a Slurm already running here
# is left alone. The node describes itself (slurmd -C), so its CPUs and memory match what
# slurmd finds and it is not drained for a mismatch.
node="$(hostname -s)"
port=$((20000 + RANDOM % 20000))
hardware="$(slurmd -C | head -n 1 | sed 's/^NodeName=[^ ]* //')"
cat >"$SLURM_CONF" <<EOF
ClusterName=tonaldock
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge/socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/state/slurmctld.pid
SlurmdPidFile=$tmp/spool/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
# Start a waiting task as soon as another one ends, not at the next scheduling pass.
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
# Short waits: a cancelled shard gets SIGTERM, then SIGKILL after KillWait seconds.
KillWait=10
MinJobAge=60
NodeName=$node NodeAddr=127.0.0.1 $hardware State=UNKNOWN
PartitionName=local Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -i >"$tmp/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D >"$tmp/log/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -n "$node" -o %T)" = idle ]; }
wait_for 30 "der Knoten $node meldet sich nicht bereit (sinfo)" node_idle
echo "== Slurm läuft: Knoten $node, $(sinfo -h -o %c) Prozessoren ($((SECONDS - started)) s)"

# A small folder of clips of different lengths and a LUT.
clips="$tmp/share/clips"
for i in 1 2 3 4 5 6; do
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=160x90:rate=25:duration=0.$((3 + i))" \
    -c:v libx264 -pix_fmt yuv420p "$clips/A001_C00$i.mov"
done
"$repo/scripts/make-sample-lut.sh" "$tmp/share/Warm Sample.cube"

# The workstation plans under the path it mounts the share at; the nodes mount it elsewhere
# and map the prefix. The workstation's path is gone before the shards start, so a shard
# that ignored the map would fail.
ln -s "$tmp/share" "$tmp/workstation"
echo "== tonal-dock-cli plan"
"$cli" plan "$tmp/workstation/clips" --dest "$tmp/workstation/previews" \
  --lut "$tmp/workstation/Warm Sample.cube" --bitrate 500000 \
  --out "$tmp/workstation/plan.json"
rm "$tmp/workstation"

echo "== sbatch --array=0-$((shards - 1)) tonal-dock-shard.sbatch"
job="$(TONAL_DOCK_CLI="$cli" sbatch --parsable --array="0-$((shards - 1))" \
  --cpus-per-task=1 --output="$tmp/log/shard-%a.log" \
  "$here/tonal-dock-shard.sbatch" "$tmp/share/plan.json" \
  --path-map "$tmp/workstation=$tmp/share" --dest-root "$tmp/share/previews")"
# sbatch --wait would do, but it polls every few seconds. Done means every task is in a final
# state: a failing squeue or a requeued task in between (REQUEUED is not listed by default)
# is not done.
job_done() {
  local states
  states="$(squeue -h -t all -j "$job" -o %T)" && [ -n "$states" ] &&
    ! grep -qvxE 'COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|BOOT_FAIL|DEADLINE' <<<"$states"
}
wait_for 120 "die Shards sind nach 120 s nicht fertig" job_done
# Without accounting the controller keeps finished tasks for MinJobAge seconds, with their
# exit status.
array_status=0 reported=0
while read -r task state code; do
  echo "Shard ${task#ArrayTaskId=}: ${state#JobState=}, Exit-Status ${code#ExitCode=}"
  [ "$code" = ExitCode=0:0 ] || array_status=1
  reported=$((reported + 1))
done < <(scontrol -o show job "$job" |
  grep -o '\<ArrayTaskId=[^ ]*\|\<JobState=[^ ]*\|\<ExitCode=[^ ]*' | paste - - - | sort -t= -k2 -n)
((reported == shards)) || fail "Slurm kennt $reported von $shards Shards"

echo "== tonal-dock-cli summarize"
summary_status=0
# The summary checks that every output is still there, under the share's path here too.
"$cli" summarize "$tmp/share/plan.json" --shards "$shards" \
  --path-map "$tmp/workstation=$tmp/share" || summary_status=$?
echo "== $(find "$tmp/share/previews" -type f | wc -l) Dateien in previews/, $((SECONDS - started)) s"
((array_status == 0 && summary_status == 0))

# A retry as a farm makes it: a shard cancelled while it renders (scancel, a time limit, a
# node drained: SIGTERM, then SIGKILL after KillWait) and submitted again. The cancelled run
# must have removed its temporary file by the time Slurm counts it as ended (a shard killed
# only after KillWait leaves it), and the second run must finish the clip.
echo "== scancel, während ein Shard rendert, dann derselbe Shard noch einmal"
mkdir "$tmp/share/long"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=4" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$tmp/share/long/B001_C001.mov"
"$cli" plan "$tmp/share/long" --dest "$tmp/share/long-previews" \
  --lut "$tmp/share/Warm Sample.cube" --out "$tmp/share/long.json" >/dev/null
submit_long() {
  job="$(TONAL_DOCK_CLI="$cli" sbatch --parsable --array=0-0 --cpus-per-task=1 \
    --output="$tmp/log/shard-retry.log" "$here/tonal-dock-shard.sbatch" "$tmp/share/long.json" \
    --dest-root "$tmp/share/long-previews")"
}
leftovers() { compgen -G "$tmp/share/long-previews/*.sb-*"; }
rendering() { leftovers >/dev/null; }
submit_long
wait_for 30 "der Shard beginnt nicht zu rendern" rendering
scancel "$job"
wait_for 30 "der abgebrochene Shard endet nicht" job_done
! rendering || fail "der abgebrochene Shard hat temporäre Dateien hinterlassen: $(leftovers)"
submit_long
wait_for 120 "der wieder eingereichte Shard ist nach 120 s nicht fertig" job_done
cat "$tmp/log/shard-retry.log"
"$cli" summarize "$tmp/share/long.json" --shards 1
! rendering || fail "temporäre Dateien übrig: $(leftovers)"
echo "== fertig in $((SECONDS - started)) s"

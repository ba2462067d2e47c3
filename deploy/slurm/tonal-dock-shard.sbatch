#!/usr/bin/env bash
# One shard of a planned tonal.dock batch per array task. Flow, on shared storage that every
# node sees (at the same path, or mapped with --path-map):
#
#   tonal-dock-cli plan /share/clips --dest /share/previews --lut /share/look.cube \
#       --out /share/plan.json                              # once, on any machine
#   sbatch --array=0-9 tonal-dock-shard.sbatch /share/plan.json \
#       --dest-root /share/previews                         # 10 shards
#   tonal-dock-cli summarize /share/plan.json               # after the array has finished
#
# --array=0-(N-1) makes N shards: every task reads its index and N from Slurm's
# SLURM_ARRAY_TASK_* variables and computes the same split of the plan. Arguments after the
# plan go to run-plan: --dest-root, the folder the outputs must stay in (a plan is a file that
# anyone with access to the share can edit), and e.g. for nodes that mount the share elsewhere
# a path map:
#   sbatch --array=0-9 tonal-dock-shard.sbatch /mnt/share/plan.json \
#       --dest-root /mnt/share/previews --path-map /Volumes/share=/mnt/share
# After a retry or a cancel, summarize lists the shards that did not finish; submitting the
# array again renders only what is missing.
# TONAL_DOCK_CLI names the program when it is not on the nodes' PATH.
#
#SBATCH --job-name=tonal-dock
#SBATCH --array=0-3
# A shard renders several clips at once, as many as its cores allow; with Slurm's task/affinity
# or task/cgroup plugin it counts only the cores it was given.
#SBATCH --cpus-per-task=4
#SBATCH --output=tonal-dock-%A_%a.log
# Retried tasks append to their log instead of replacing it.
#SBATCH --open-mode=append
# A task whose node died is queued again; the shard skips the clips it already finished.
#SBATCH --requeue
set -euo pipefail
plan="${1:?Aufruf: sbatch --array=0-(N-1) tonal-dock-shard.sbatch PLAN.json --dest-root ORDNER [run-plan-Optionen]}"
shift
# exec: scancel's SIGTERM reaches the renderer itself, which cancels cleanly (exit 130) and
# leaves no partial outputs before Slurm's SIGKILL follows after KillWait.
exec "${TONAL_DOCK_CLI:-tonal-dock-cli}" run-plan "$plan" --shard env "$@"

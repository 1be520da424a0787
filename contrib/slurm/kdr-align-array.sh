#!/usr/bin/env bash
# A Slurm job array that converts a list of KDR recordings with kdr-align. Each
# array task takes every N-th entry of the list (N = the number of tasks), so that
# tasks get a fair share however the list is sorted, converts it with one
# settings profile, using as many threads as the task has CPUs, and writes the
# outputs and their records into one folder. Files already converted with the same
# settings are skipped, so the same command finishes what a stopped, failed or
# requeued array left undone.
#
#   sbatch --array=0-19 --cpus-per-task=4 kdr-align-array.sh LIST PROFILE OUTDIR [kdr-align options]
#
# LIST: one recording a line; PROFILE: a settings profile (kdr-align --save-settings);
# OUTDIR: an existing folder on storage that the tasks may write to. kdr-align is
# taken from PATH, or from $KDR_ALIGN (sbatch passes the environment on). A task
# ends with kdr-align's exit status: 0 when each of its files was converted or
# skipped, 1 when one failed (its message is in the task's log).
#SBATCH --job-name=kdr-align
#SBATCH --cpus-per-task=4
#SBATCH --output=kdr-align-%A_%a.log
#SBATCH --open-mode=append
#SBATCH --requeue
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-N kdr-align-array.sh LIST PROFILE OUTDIR [kdr-align options]" >&2
  exit 2
fi
list=$1
profile=$2
outdir=$3
shift 3
kdr_align=${KDR_ALIGN:-kdr-align}

for file in "$list" "$profile"; do
  if [ ! -r "$file" ]; then
    echo "kdr-align-array: $file can't be read" >&2
    exit 2
  fi
done

# Which of the array's tasks this is, counted from 0 whatever the --array range
# and step (0-19, 1-20, 0-38:2 ...).
count=${SLURM_ARRAY_TASK_COUNT:-1}
first=${SLURM_ARRAY_TASK_MIN:-0}
step=${SLURM_ARRAY_TASK_STEP:-1}
task=$(( (${SLURM_ARRAY_TASK_ID:-0} - first) / step ))
jobs=${SLURM_CPUS_PER_TASK:-1}

slice=$(awk -v n="$count" -v i="$task" 'length($0) > 0 { if (k++ % n == i) print }' "$list")
if [ -z "$slice" ]; then
  echo "kdr-align-array: task $task of $count has no file of $list"
  exit 0
fi
echo "kdr-align-array: task $task of $count on $(hostname), $(printf '%s\n' "$slice" | wc -l) files, $jobs threads"
# exec: Slurm's SIGTERM (time limit, scancel, preemption) reaches kdr-align itself,
# which stops at its next safe point and leaves no partial output.
exec "$kdr_align" --jobs "$jobs" --settings "$profile" --output-dir "$outdir" --skip-existing "$@" \
  --files-from - <<<"$slice"

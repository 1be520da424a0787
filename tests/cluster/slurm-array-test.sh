#!/usr/bin/env bash
# contrib/slurm/kdr-align-array.sh on a real Slurm, and the GNU parallel recipe,
# on a few dozen generated recordings of which some are damaged.
#
#   tests/cluster/slurm-array-test.sh KDR_ALIGN KDR_GEN
#
# Starts munged, slurmctld and slurmd on this machine as a one-node cluster
# (localhost, a configuration in a temporary folder, ports of its own), submits the
# array over a read-only folder of recordings and waits for it; every good output
# must equal a local conversion byte for byte, every damaged file must have failed
# with the local conversion's message in its task's log, and each task's exit
# status must say whether its share held a damaged file. The array is then
# submitted again and must skip every good file and leave its output alone. The
# same with GNU parallel. The daemons are stopped and the folder removed however
# the test ends. Needs root, slurm-wlm, munge and parallel; prints the times.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 KDR_ALIGN KDR_GEN" >&2
  exit 2
fi
kdr_align=$(realpath "$1")
kdr_gen=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
array_script="$here/../../contrib/slurm/kdr-align-array.sh"
wait_limit="${CLUSTER_WAIT_SECONDS:-180}"
good_count=30
tasks=4

fail() {
  echo "slurm-array-test: FAILED: $*" >&2
  exit 1
}
for tool in munged mungekey slurmctld slurmd sbatch scontrol sinfo squeue scancel parallel; do
  command -v "$tool" >/dev/null || fail "$tool is missing (apt-get install slurm-wlm munge parallel)"
done
[ "$(id -u)" -eq 0 ] || fail "the daemons of the test cluster need root"

work=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-cluster.XXXXXX")
chmod 755 "$work"
daemons=()
cleanup() {
  local status=$?
  set +e
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ] && [ ${#daemons[@]} -gt 0 ]; then
    # Jobs first, so that no task outlives the daemons.
    scancel --full --quiet --signal=KILL --user=root 2>/dev/null
    for _ in $(seq 50); do
      [ -z "$(squeue -h 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${daemons[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
  done
  if [ $status -ne 0 ]; then
    for log in "$work"/slurm/*.log "$work"/munge/munged.log; do
      [ -f "$log" ] && { echo "--- $log (end)"; tail -n 20 "$log"; }
    done
  fi
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# --- The recordings: good ones of several lengths and seeds, and damaged ones.
mkdir -p "$work/raw" "$work/ref" "$work/out" "$work/outp" "$work/logs" "$work/logs2"
cd "$work"
for i in $(seq -w 1 $good_count); do
  "$kdr_gen" -o "raw/rec$i.kdr" --preset sample --seconds $((2 + 10#$i % 4)) --seed $((10#$i)) >/dev/null
done
damaged=(overlapping-blocks oversized-block fast-rate-zero slow-count-negative shorter-than-headers)
for fault in "${damaged[@]}"; do
  "$kdr_gen" -o "raw/damaged-$fault.kdr" --preset small --seconds 2 --fault "$fault" >/dev/null
done
# The list mixes them (entries 1, 5, 9, 14 and 22 counted from 0, so that of the
# four tasks 1 and 2 get damaged files and 0 and 3 none); paths are absolute, as
# on shared storage.
: > list.txt
d=0
for i in $(seq -w 1 $good_count); do
  entry=$(wc -l < list.txt)
  if [ $d -lt ${#damaged[@]} ] && [[ " 1 5 9 14 22 " == *" $entry "* ]]; then
    echo "$work/raw/damaged-${damaged[$d]}.kdr" >> list.txt
    d=$((d + 1))
  fi
  echo "$work/raw/rec$i.kdr" >> list.txt
done
chmod -R a-w raw
total=$(wc -l < list.txt)
"$kdr_align" --save-settings rig.json --preset 3 --headstage ac --separator bessel:4:250

# The local conversion every output is compared with, and its messages.
set +e
"$kdr_align" -q --settings rig.json --output-dir ref --files-from list.txt 2> ref.err
status=$?
set -e
[ $status -eq 1 ] || fail "the local conversion exited with $status, not 1"
grep -q "$good_count of $total files were processed successfully." ref.err || fail "local summary: $(tail -n 1 ref.err)"

# --- A one-node cluster in $work/slurm, talking to its own munged.
mkdir -p slurm/state slurm/spool munge
chmod 700 munge
if ! mungekey --create --keyfile=munge/munge.key 2>/dev/null; then
  dd if=/dev/urandom of=munge/munge.key bs=1024 count=1 status=none
fi
chmod 600 munge/munge.key
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/munge/munged.log" >/dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 100); do
  [ -S munge/munge.socket ] && break
  sleep 0.1
done
[ -S munge/munge.socket ] || fail "munged did not start"

# Two free ports above the usual ones, so that another cluster on the machine is
# not disturbed.
port=$((20000 + RANDOM % 20000))
while ss -ltn 2>/dev/null | grep -qE ":($port|$((port + 1)))\b"; do port=$((port + 2)); done
cpus=$(nproc)
cat > slurm/slurm.conf <<CONF
ClusterName=zentrel-test
SlurmctldHost=localhost
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/slurmctld.log
SlurmdLogFile=$work/slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
MinJobAge=600
SlurmdParameters=config_overrides
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm/slurm.conf"
slurmctld -D -c -f "$SLURM_CONF" >/dev/null 2>&1 &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" -N localhost >/dev/null 2>&1 &
daemons+=($!)
state=""
for _ in $(seq 150); do
  state=$(sinfo -h -n localhost -o %T 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.2
done
[ "$state" = idle ] || fail "the node did not come up (state '$state')"

# Runs the array over list.txt into out/ with its logs in $1 and waits for it
# (squeue, every fifth of a second: sbatch --wait looks far less often); sets
# array_id and array_status, the highest exit code of its tasks.
submit() {
  local logs=$1 waited=0
  array_id=$(KDR_ALIGN="$kdr_align" sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=1 \
    --chdir="$work" --output="$work/$logs/task-%a.log" "$array_script" list.txt rig.json out) ||
    fail "sbatch refused the array"
  array_id=${array_id%%;*}
  while [ -n "$(squeue -h -j "$array_id" 2>/dev/null)" ]; do
    sleep 0.2
    waited=$((waited + 1))
    [ $waited -le $((wait_limit * 5)) ] || fail "the array did not end within $wait_limit s"
  done
  array_status=$(task_exit_codes "$array_id" | awk 'BEGIN { m = -1 } $2 > m { m = $2 } END { print m }')
}

# The exit code Slurm recorded for each task, "TASK CODE" lines.
task_exit_codes() {
  scontrol show job "$1" | awk '
    /ArrayTaskId=/ { for (i = 1; i <= NF; i++) if ($i ~ /^ArrayTaskId=/) { split($i, a, "="); task = a[2] } }
    /ExitCode=/ { for (i = 1; i <= NF; i++) if ($i ~ /^ExitCode=/) { split($i, e, "[=:]"); print task, e[2] } }' | sort -n
}

# Every good file converted (or skipped, $2) exactly once in the logs $1, in the
# log of the task whose share it is, with the local bytes; every damaged one
# failed there with the local messages.
check_results() {
  local logs=$1 expect=$2 file name stem count entry=0 own
  while IFS= read -r file; do
    own="$logs/task-$((entry % tasks)).log"
    entry=$((entry + 1))
    name=$(basename "$file")
    stem=${name%.kdr}
    if [[ $name == damaged-* ]]; then
      [ ! -e "out/$stem-aligned.kdr" ] || fail "$name gave an output"
      grep -F "$file: " ref.err > expected.txt
      [ -s expected.txt ] || fail "the local conversion said nothing about $name"
      while IFS= read -r line; do
        count=$(cat "$logs"/*.log | grep -cxF -- "$line" || true)
        [ "$count" -eq 1 ] || fail "'$line' appears $count times in $logs, not once"
        grep -qxF -- "$line" "$own" || fail "'$line' is not in $own"
      done < expected.txt
    else
      if [ "$expect" = converted ]; then
        line="$file: Output file written as out/$stem-aligned.kdr."
      else
        line="$file: already converted into out/$stem-aligned.kdr with these settings (its record out/$stem-aligned.json matches); skipped."
      fi
      count=$(cat "$logs"/*.log | grep -cxF -- "$line" || true)
      [ "$count" -eq 1 ] || fail "'$line' appears $count times in $logs, not once"
      grep -qxF -- "$line" "$own" || fail "'$line' is not in $own"
      cmp -s "out/$stem-aligned.kdr" "ref/$stem-aligned.kdr" || fail "out/$stem-aligned.kdr differs from the local conversion"
      [ -f "out/$stem-aligned.json" ] || fail "out/$stem-aligned.json is missing"
    fi
  done < list.txt
}

# Which tasks must fail: those whose share (every $tasks-th entry) holds a damaged file.
expected_exit_codes() {
  awk -v n="$tasks" '{ if ($0 ~ /damaged-/) bad[(NR - 1) % n] = 1 } END { for (t = 0; t < n; t++) print t, (t in bad) ? 1 : 0 }' list.txt
}

start=$(now)
submit logs
slurm_seconds=$(seconds_since "$start")
[ "$array_status" -eq 1 ] || fail "the array's highest exit code is $array_status, not 1 (damaged files fail their tasks)"
[ "$(task_exit_codes "$array_id")" = "$(expected_exit_codes)" ] ||
  fail "task exit codes $(task_exit_codes "$array_id" | tr '\n' ' ')differ from $(expected_exit_codes | tr '\n' ' ')"
check_results logs converted
find out -name '*.kdr' -exec stat -c '%n %i %Y' {} + | sort > before.txt

start=$(now)
submit logs2
rerun_seconds=$(seconds_since "$start")
[ "$array_status" -eq 1 ] || fail "the second array's highest exit code is $array_status, not 1"
check_results logs2 skipped
find out -name '*.kdr' -exec stat -c '%n %i %Y' {} + | sort > after.txt
cmp -s before.txt after.txt || fail "the second array changed outputs it should have skipped"
echo "slurm-array-test: Slurm array of $tasks tasks over $total recordings ($((total - good_count)) damaged): ${slurm_seconds} s; again, skipping every good one: ${rerun_seconds} s"

# --- GNU parallel on one machine: one kdr-align per recording.
run_parallel() {
  set +e
  timeout "$wait_limit" parallel --jobs 2 --joblog "$1.joblog" "$kdr_align" --jobs 1 --settings rig.json \
    --output-dir outp --skip-existing {} :::: list.txt > "$1.out" 2> "$1.err"
  parallel_status=$?
  set -e
}
start=$(now)
run_parallel parallel1
parallel_seconds=$(seconds_since "$start")
[ $parallel_status -eq ${#damaged[@]} ] || fail "parallel gave $parallel_status, not ${#damaged[@]} failed jobs"
while IFS= read -r file; do
  stem=$(basename "$file" .kdr)
  if [[ $stem == damaged-* ]]; then
    while IFS= read -r line; do
      grep -qxF -- "$line" parallel1.err || fail "parallel: '$line' is missing"
    done < <(grep -F "$file: " ref.err)
    [ ! -e "outp/$stem-aligned.kdr" ] || fail "parallel: $stem gave an output"
  else
    cmp -s "outp/$stem-aligned.kdr" "ref/$stem-aligned.kdr" || fail "parallel: outp/$stem-aligned.kdr differs"
  fi
done < list.txt
start=$(now)
run_parallel parallel2
parallel_rerun_seconds=$(seconds_since "$start")
[ $parallel_status -eq ${#damaged[@]} ] || fail "parallel again gave $parallel_status"
[ "$(grep -c 'skipped\.$' parallel2.err)" -eq $good_count ] || fail "parallel again did not skip every good file"
! grep -q 'Output file written' parallel2.err || fail "parallel again converted a file"
echo "slurm-array-test: GNU parallel over $total recordings: ${parallel_seconds} s; again, skipping: ${parallel_rerun_seconds} s"
echo "slurm-array-test: passed"

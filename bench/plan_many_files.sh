#!/usr/bin/env bash
# Times kdr-align on long --files-from lists, where the batch's planning (every
# output compared with the other outputs and with the inputs) is most of the work:
# each entry is a distinct empty file, which the conversion refuses at once as too
# short, so the time left is the planning plus one short message per file. Prints
# for each list length the seconds until the first file's message (the planning,
# which comes before any file is opened), the seconds of the whole run, and those
# per 1,000 entries.
#
#   bench/plan_many_files.sh [--kdr-align PATH] [--limit SECONDS] [--work DIR] [N ...]
#
# --kdr-align PATH  the program to time (default: build/cli/kdr-align).
# --limit SECONDS   a run still going after this long is sent SIGTERM (and
#                   SIGKILL 5 s later, for a build that does not answer SIGTERM
#                   while it plans) and reported as "more than SECONDS" (default 120).
# --work DIR        where the files go (default ${TMPDIR:-/tmp}/zentrel-plan-bench);
#                   removed afterwards.
# N ...             list lengths (default 1000 2000 10000 100000).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$here/build/cli/kdr-align"
limit=120
work="${TMPDIR:-/tmp}/zentrel-plan-bench"
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --kdr-align) program="$2"; shift 2 ;;
    --limit) limit="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 2000 10000 100000)
[ -x "$program" ] || { echo "plan_many_files: no program at $program (build kdr-align or give --kdr-align)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "program: $program"
printf '%10s  %12s  %12s  %12s\n' entries planning whole "per 1000"
for n in "${sizes[@]}"; do
  folder="$work/n$n"
  mkdir -p "$folder"
  (cd "$folder" && seq -f 'r%07g.kdr' 1 "$n" > list.txt && xargs touch < list.txt)
  start=$(date +%s.%N)
  status=0
  # The messages pass through a reader that notes when the first one comes.
  (cd "$folder" && set -o pipefail &&
    timeout -k 5 "$limit" "$program" -q --files-from list.txt 2>&1 > /dev/null |
    { IFS= read -r first && date +%s.%N > first.txt && printf '%s\n' "$first"; cat; } > errors.txt) || status=$?
  end=$(date +%s.%N)
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || [ "$status" -eq 143 ]; then
    printf '%10s  %12s  %12s  %12s\n' "$n" "-" "> $limit" "-"
  else
    # Every entry must have been reached: one message each, and the summary.
    lines=$(wc -l < "$folder/errors.txt")
    if [ "$lines" -ne $((n + 1)) ]; then
      echo "plan_many_files: $n entries gave $lines lines of messages (exit status $status)" >&2
      exit 1
    fi
    awk -v n="$n" -v s="$start" -v f="$(cat "$folder/first.txt")" -v e="$end" \
      'BEGIN { printf "%10d  %12.2f  %12.2f  %12.3f\n", n, f - s, e - s, (e - s) * 1000 / n }'
  fi
  rm -rf "$folder"
done

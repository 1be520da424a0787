#!/usr/bin/env bash
# Times kdr-align --average on an evoked recording of the benchmark's shape (64
# slow channels at 1000 Hz) against the conversion of the same file in the same
# run, and prints the latency of each average's peak on channel 1: where the
# responses peak before the chain, where the recorded and the aligned averages peak.
#
#   bench/average_bench.sh [--build DIR] [--seconds S] [--runs N] [--work DIR]
#
# --build DIR    the build folder with cli/kdr-align and tools/kdrgen/kdr-gen (default build).
# --seconds S    length of the recording (default 600).
# --runs N       runs of each, the fastest reported (default 3).
# --work DIR     where the files go (default ${TMPDIR:-/tmp}/zentrel-average-bench); removed afterwards.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
seconds=600
runs=3
work="${TMPDIR:-/tmp}/zentrel-average-bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "average_bench: unknown argument $1" >&2; exit 2 ;;
  esac
done
align="$build/cli/kdr-align"
gen="$build/tools/kdrgen/kdr-gen"
[ -x "$align" ] && [ -x "$gen" ] || { echo "average_bench: build kdr-align and kdr-gen first" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
"$gen" --preset benchmark --seconds "$seconds" --evoked 1:20 -o "$work/bench.kdr"

# The fastest of the runs of a command, in seconds.
fastest() {
  local best=""
  for _ in $(seq "$runs"); do
    local start end took
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  echo "$best"
}

average=$(fastest "$align" --average event:1 "$work/bench.kdr")
convert=$(fastest "$align" -q --no-record "$work/bench.kdr")
printf 'recording: %s s, 64 channels, %s bytes\n' "$seconds" "$(stat -c %s "$work/bench.kdr")"
printf 'kdr-align --average event:1  %.2f s\n' "$average"
printf 'kdr-align (conversion)       %.2f s\n' "$convert"
printf 'ratio                        %.1f\n' "$(awk -v a="$average" -v c="$convert" 'BEGIN { print a / c }')"
"$align" --average event:1 --channels 1 "$work/bench.kdr" | sed -n 2p | sed 's/^ */responses peak at +20 ms; /'

#!/usr/bin/env bash
# Times kdr-align on the benchmark recording against copying the same file with cp
# and reading it, side by side, several runs each (kdr-align with its record and
# with --no-record), and prints the medians, the
# ratios and kdr-align's peak resident memory.
#
#   bench/run_benchmark.sh [--build DIR] [--work DIR] [--runs N] [--seconds S]
#                          [--jobs N] [--native] [--keep]
#
# --build DIR   build folder with cli/kdr-align and tools/kdrgen/kdr-gen; built there
#               (Release, without the window) when missing. Default: build-bench.
# --native      configure that build for this machine's vector extensions
#               (-march=native); the output is the same to the byte.
# --work DIR    where the recording and the outputs go (never into the sources).
#               Default: ${TMPDIR:-/tmp}/zentrel-bench.
# --runs N      timed runs of each command (default 5).
# --seconds S   length of the recording (default 3600: 64 channels at 1000 Hz, about
#               487 MB).
# --jobs N      passed to kdr-align --jobs (default: kdr-align's, one per core).
# --keep        keep the recording and the outputs afterwards.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"
work="${TMPDIR:-/tmp}/zentrel-bench"
runs=5
seconds=3600
jobs=""
native=0
keep=0

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(realpath -m "$2")"; shift 2 ;;
    --work) work="$(realpath -m "$2")"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --native) native=1; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_benchmark.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$work" in
  "$here"|"$here"/*)
    case "$work" in "$here"/build*) ;; *) echo "run_benchmark.sh: --work must lie outside the sources (or in a build folder)" >&2; exit 2 ;; esac ;;
esac
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then echo "run_benchmark.sh: --runs takes a positive whole number" >&2; exit 2; fi
if [ ! -x /usr/bin/time ]; then echo "run_benchmark.sh: needs /usr/bin/time (Debian package 'time')" >&2; exit 2; fi

align="$build/cli/kdr-align"
gen="$build/tools/kdrgen/kdr-gen"
if [ ! -x "$align" ] || [ ! -x "$gen" ]; then
  flags=()
  [ "$native" = 1 ] && flags+=(-DCMAKE_CXX_FLAGS=-march=native)
  echo "Building kdr-align and kdr-gen in $build ..."
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTREL_BUILD_APP=OFF \
    -DZENTREL_BUILD_TESTS=OFF -DZENTREL_BUILD_BENCHMARKS=OFF "${flags[@]}" >/dev/null
  cmake --build "$build" -j2 --target kdr-align kdr-gen >/dev/null
fi

mkdir -p "$work"
input="$work/benchmark.kdr"
copy="$work/copy.kdr"
output="$work/benchmark-aligned.kdr"
record="$work/benchmark-aligned.json"
cleanup() {
  [ "$keep" = 1 ] || rm -f "$copy" "$output" "$record" "$input"
}
trap cleanup EXIT

echo "Writing the benchmark recording ($seconds s) to $input ..."
"$gen" --preset benchmark --seconds "$seconds" -o "$input"
bytes=$(stat -c %s "$input")
cat "$input" >/dev/null  # every timed command starts from the page cache

jobsArgs=()
[ -n "$jobs" ] && jobsArgs=(--jobs "$jobs")

# Runs a command under /usr/bin/time; appends its wall seconds (timed here, to the
# microsecond) to the file $1 and its peak resident KiB to $2. What the command
# prints is shown only when it fails.
timed() {
  local times="$1" peaks="$2"
  shift 2
  local report log start end
  report=$(mktemp)
  log=$(mktemp)
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f "%M" -o "$report" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "run_benchmark.sh: failed: $*" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' >>"$times"
  tail -n1 "$report" >>"$peaks"
  rm -f "$report" "$log"
}

declare -A times peaks
for name in cp read align plain; do
  times[$name]=$(mktemp)
  peaks[$name]=$(mktemp)
done

for ((run = 1; run <= runs; run++)); do
  rm -f "$copy" "$output" "$record"
  sync
  timed "${times[cp]}" "${peaks[cp]}" cp "$input" "$copy"
  sync
  timed "${times[read]}" "${peaks[read]}" sh -c 'cat "$1" >/dev/null' sh "$input"
  rm -f "$copy"
  sync
  timed "${times[align]}" "${peaks[align]}" "$align" -q "${jobsArgs[@]}" -o "$output" "$input"
  if [ "$run" = 1 ]; then
    first=$(cksum <"$output")
  elif [ "$(cksum <"$output")" != "$first" ]; then
    echo "run_benchmark.sh: the output of run $run differs from run 1" >&2
    exit 1
  fi
  # The same conversion without its record (no hashing, no record file).
  rm -f "$output" "$record"
  sync
  timed "${times[plain]}" "${peaks[plain]}" "$align" -q --no-record "${jobsArgs[@]}" -o "$output" "$input"
  if [ "$(cksum <"$output")" != "$first" ]; then
    echo "run_benchmark.sh: the output without a record differs from run 1" >&2
    exit 1
  fi
  echo "run $run of $runs: cp $(tail -n1 "${times[cp]}") s, read $(tail -n1 "${times[read]}") s, kdr-align $(tail -n1 "${times[align]}") s, without record $(tail -n1 "${times[plain]}") s"
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.3f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g "$1" | tail -n1; }

cpTime=$(median "${times[cp]}")
readTime=$(median "${times[read]}")
alignTime=$(median "${times[align]}")
plainTime=$(median "${times[plain]}")
alignPeak=$(largest "${peaks[align]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

echo
echo "Recording: $bytes bytes ($seconds s, 64 channels at 1000 Hz), $runs runs each, $(nproc) cores"
echo "kdr-align: $align ${jobsArgs[*]:-}"
printf '%-28s %10s\n' "median wall time" "seconds"
printf '%-28s %10s\n' "cp of the file" "$cpTime"
printf '%-28s %10s\n' "read of the file" "$readTime"
printf '%-28s %10s\n' "kdr-align (with its record)" "$alignTime"
printf '%-28s %10s\n' "kdr-align --no-record" "$plainTime"
echo "kdr-align / cp:   $(ratio "$alignTime" "$cpTime")"
echo "kdr-align / read: $(ratio "$alignTime" "$readTime")"
echo "with record / without: $(ratio "$alignTime" "$plainTime")"
echo "kdr-align peak resident memory: $((alignPeak / 1024)) MiB ($alignPeak KiB, the largest of $runs runs)"
for name in cp read align plain; do rm -f "${times[$name]}" "${peaks[$name]}"; done

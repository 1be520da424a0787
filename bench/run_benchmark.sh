#!/usr/bin/env bash
# Times kdr-align on the benchmark recording (with its record and with --no-record)
# and on a recording with long zero gaps,
# against copying and reading the benchmark recording (and a copy forced to the disk,
# as kdr-align forces its output), and (when asked) against an
# earlier build of kdr-align, the runs of the two builds taking turns. Prints the
# medians, the ratios and kdr-align's peak resident memory.
#
#   bench/run_benchmark.sh [--build DIR] [--baseline REV | --baseline-build DIR]
#                          [--work DIR] [--runs N] [--seconds S] [--jobs N]
#                          [--scipy] [--phase] [--native] [--keep]
#
# --build DIR   build folder with cli/kdr-align and tools/kdrgen/kdr-gen; built there
#               (Release, without the window) when missing. Default: build-bench.
# --baseline REV  also time kdr-align built from the commit REV (e.g. the previous
#               release): checked out with `git worktree add` and built under --work,
#               both removed afterwards. Its outputs must equal the build's, byte
#               for byte.
# --baseline-build DIR  the same with a build folder of an earlier version made before.
# --scipy       also time bench/align_scipy.py (numpy and SciPy, Debian's
#               python3-scipy) on the benchmark recording, as many runs (at most 3).
# --phase       also time kdr-align --method phase (the phase-only alignment, with
#               its record) on the benchmark recording in every run, beside the
#               default method, and print the ratio of the two.
# --native      configure the builds for this machine's vector extensions
#               (-march=native); the output is the same to the byte.
# --work DIR    where the recordings and the outputs go (never into the sources).
#               Default: ${TMPDIR:-/tmp}/zentrel-bench.
# --runs N      timed runs of each command (default 5).
# --seconds S   length of the recordings (default 3600: 64 channels at 1000 Hz, about
#               487 MB for the benchmark recording).
# --jobs N      passed to kdr-align --jobs (default: kdr-align's, one per core).
# --keep        keep the recordings and the outputs afterwards.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"
work="${TMPDIR:-/tmp}/zentrel-bench"
runs=5
seconds=3600
jobs=""
native=0
keep=0
baselineRev=""
baselineBuild=""
scipy=0
phase=0
python=/usr/bin/python3

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(realpath -m "$2")"; shift 2 ;;
    --baseline) baselineRev="$2"; shift 2 ;;
    --baseline-build) baselineBuild="$(realpath -m "$2")"; shift 2 ;;
    --work) work="$(realpath -m "$2")"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --scipy) scipy=1; shift ;;
    --phase) phase=1; shift ;;
    --native) native=1; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_benchmark.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$work" in
  "$here"|"$here"/*)
    case "$work" in "$here"/build*) ;; *) echo "run_benchmark.sh: --work must lie outside the sources (or in a build folder)" >&2; exit 2 ;; esac ;;
esac
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then echo "run_benchmark.sh: --runs takes a positive whole number" >&2; exit 2; fi
if [ ! -x /usr/bin/time ]; then echo "run_benchmark.sh: needs /usr/bin/time (Debian package 'time')" >&2; exit 2; fi
if [ "$scipy" = 1 ] && ! "$python" -c 'import numpy, scipy.signal' 2>/dev/null; then
  echo "run_benchmark.sh: --scipy needs numpy and SciPy for $python (apt-get install python3-scipy)" >&2; exit 2
fi
if [ -n "$baselineRev" ] && [ -n "$baselineBuild" ]; then
  echo "run_benchmark.sh: give --baseline or --baseline-build, not both" >&2; exit 2
fi

# Builds kdr-align and kdr-gen from sources $1 into $2 when they are not there yet.
build_tools() {
  local sources="$1" folder="$2"
  [ -x "$folder/cli/kdr-align" ] && [ -x "$folder/tools/kdrgen/kdr-gen" ] && return 0
  local flags=()
  [ "$native" = 1 ] && flags+=(-DCMAKE_CXX_FLAGS=-march=native)
  echo "Building kdr-align and kdr-gen in $folder ..."
  cmake -S "$sources" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTREL_BUILD_APP=OFF \
    -DZENTREL_BUILD_TESTS=OFF -DZENTREL_BUILD_BENCHMARKS=OFF "${flags[@]}" >/dev/null
  cmake --build "$folder" -j2 --target kdr-align kdr-gen >/dev/null
}

mkdir -p "$work"
baselineSources=""
cleanup() {
  if [ "$keep" != 1 ]; then
    rm -f "$work"/copy.kdr "$work"/*-aligned*.kdr "$work"/*-aligned*.json "$work"/benchmark.kdr "$work"/gaps.kdr
  fi
  if [ -n "$baselineSources" ]; then
    git -C "$here" worktree remove --force "$baselineSources" >/dev/null 2>&1 || true
    rm -rf "$work/baseline-build"
  fi
}
trap cleanup EXIT

build_tools "$here" "$build"
align="$build/cli/kdr-align"
gen="$build/tools/kdrgen/kdr-gen"
base=""
if [ -n "$baselineRev" ]; then
  baselineSources="$work/baseline-src"
  git -C "$here" worktree remove --force "$baselineSources" >/dev/null 2>&1 || true
  git -C "$here" worktree add --detach "$baselineSources" "$baselineRev" >/dev/null
  build_tools "$baselineSources" "$work/baseline-build"
  base="$work/baseline-build/cli/kdr-align"
elif [ -n "$baselineBuild" ]; then
  base="$baselineBuild/cli/kdr-align"
  [ -x "$base" ] || { echo "run_benchmark.sh: no $base" >&2; exit 2; }
fi

bench="$work/benchmark.kdr"
gaps="$work/gaps.kdr"
copy="$work/copy.kdr"
echo "Writing the benchmark recording ($seconds s) to $bench ..."
"$gen" --preset benchmark --seconds "$seconds" -o "$bench"
# Every block is followed by a gap of 1 to 16000 samples (8 s on average): about a
# third of each channel's time is zero-filled gap.
echo "Writing the recording with gaps ($seconds s) to $gaps ..."
"$gen" --preset benchmark --seconds "$seconds" --block-samples 16000 --gap-probability 1 -o "$gaps"
benchBytes=$(stat -c %s "$bench")
gapsBytes=$(stat -c %s "$gaps")
cat "$bench" "$gaps" >/dev/null  # every timed command starts from the page cache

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

names=(cp durable read align plain gaps)
[ -n "$base" ] && names+=(base baseGaps)
[ "$scipy" = 1 ] && names+=(scipy)
[ "$phase" = 1 ] && names+=(phase)
declare -A times peaks sums outBytes
for name in "${names[@]}"; do
  times[$name]=$(mktemp)
  peaks[$name]=$(mktemp)
done

# Aligns input with the kdr-align $2 into output $3, timed as $1, with the options
# after $5; every run of every build must write the same bytes for the same input.
align_run() {
  local name="$1" program="$2" input="$3" output="$4" key="$5"
  local options=("${@:6}")
  rm -f "$output" "${output%.kdr}.json"
  sync
  timed "${times[$name]}" "${peaks[$name]}" "$program" -q "${jobsArgs[@]}" "${options[@]}" -o "$output" "$input"
  local sum
  sum=$(cksum <"$output")
  outBytes[$key]=$(stat -c %s "$output")
  if [ -z "${sums[$key]:-}" ]; then
    sums[$key]="$sum"
  elif [ "$sum" != "${sums[$key]}" ]; then
    echo "run_benchmark.sh: $program wrote other bytes for $input than an earlier run" >&2
    exit 1
  fi
  rm -f "$output" "${output%.kdr}.json"
}

for ((run = 1; run <= runs; run++)); do
  rm -f "$copy"
  sync
  timed "${times[cp]}" "${peaks[cp]}" cp "$bench" "$copy"
  rm -f "$copy"
  sync
  # The floor for any program that leaves a durable file of that size.
  timed "${times[durable]}" "${peaks[durable]}" sh -c 'cp "$1" "$2" && sync "$2"' sh "$bench" "$copy"
  sync
  timed "${times[read]}" "${peaks[read]}" sh -c 'cat "$1" >/dev/null' sh "$bench"
  rm -f "$copy"
  # The builds take turns, the first one alternating from run to run, so that a
  # busy moment of the machine does not fall on one of them alone.
  order=(new)
  if [ -n "$base" ]; then
    if ((run % 2)); then order=(base new); else order=(new base); fi
  fi
  for who in "${order[@]}"; do
    if [ "$who" = new ]; then
      align_run align "$align" "$bench" "$work/benchmark-aligned.kdr" bench
      [ "$phase" = 1 ] && align_run phase "$align" "$bench" "$work/benchmark-aligned.kdr" benchPhase --method phase
      # The same without its record: no hashing, no record file.
      align_run plain "$align" "$bench" "$work/benchmark-aligned.kdr" bench --no-record
      align_run gaps "$align" "$gaps" "$work/gaps-aligned.kdr" gaps
    else
      align_run base "$base" "$bench" "$work/benchmark-aligned-base.kdr" bench
      align_run baseGaps "$base" "$gaps" "$work/gaps-aligned-base.kdr" gaps
    fi
  done
  if [ "$scipy" = 1 ] && ((run <= 3)); then
    rm -f "$work/benchmark-aligned-scipy.kdr"
    sync
    timed "${times[scipy]}" "${peaks[scipy]}" "$python" "$here/bench/align_scipy.py" "$bench" "$work/benchmark-aligned-scipy.kdr"
    rm -f "$work/benchmark-aligned-scipy.kdr"
  fi
  line="run $run of $runs: cp $(tail -n1 "${times[cp]}") s, cp forced to disk $(tail -n1 "${times[durable]}") s, read $(tail -n1 "${times[read]}") s"
  line+=", kdr-align $(tail -n1 "${times[align]}") s, --no-record $(tail -n1 "${times[plain]}") s, with gaps $(tail -n1 "${times[gaps]}") s"
  [ "$phase" = 1 ] && line+=", --method phase $(tail -n1 "${times[phase]}") s"
  [ -n "$base" ] && line+=", baseline $(tail -n1 "${times[base]}") s, with gaps $(tail -n1 "${times[baseGaps]}") s"
  [ "$scipy" = 1 ] && ((run <= 3)) && line+=", SciPy script $(tail -n1 "${times[scipy]}") s"
  echo "$line"
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.3f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g "$1" | tail -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# Nanoseconds per input byte.
perByte() { awk -v t="$1" -v b="$2" 'BEGIN { printf "%.2f", t * 1e9 / b }'; }
mib() { echo "$(($(largest "$1") / 1024)) MiB"; }

declare -A med
benchOutBytes=${outBytes[bench]}
gapsOutBytes=${outBytes[gaps]}
for name in "${names[@]}"; do med[$name]=$(median "${times[$name]}"); done

echo
echo "Benchmark recording: $benchBytes bytes; with gaps: $gapsBytes bytes ($seconds s, 64 channels at 1000 Hz)"
echo "Their aligned outputs: $benchOutBytes and $gapsOutBytes bytes"
echo "$runs runs each, $(nproc) cores; kdr-align: $align ${jobsArgs[*]:-}"
[ -n "$base" ] && echo "baseline: $base${baselineRev:+ (from $baselineRev)}"
printf '%-30s %10s %12s %12s\n' "median wall time" "seconds" "ns per byte" "peak memory"
printf '%-30s %10s %12s\n' "cp of the file" "${med[cp]}" "$(perByte "${med[cp]}" "$benchBytes")"
printf '%-30s %10s %12s\n' "cp, forced to the disk" "${med[durable]}" "$(perByte "${med[durable]}" "$benchBytes")"
printf '%-30s %10s %12s\n' "read of the file" "${med[read]}" "$(perByte "${med[read]}" "$benchBytes")"
printf '%-30s %10s %12s %12s\n' "kdr-align (with its record)" "${med[align]}" "$(perByte "${med[align]}" "$benchBytes")" "$(mib "${peaks[align]}")"
printf '%-30s %10s %12s %12s\n' "kdr-align --no-record" "${med[plain]}" "$(perByte "${med[plain]}" "$benchBytes")" "$(mib "${peaks[plain]}")"
printf '%-30s %10s %12s %12s\n' "kdr-align, with gaps" "${med[gaps]}" "$(perByte "${med[gaps]}" "$gapsBytes")" "$(mib "${peaks[gaps]}")"
if [ "$phase" = 1 ]; then
  printf '%-30s %10s %12s %12s\n' "kdr-align --method phase" "${med[phase]}" "$(perByte "${med[phase]}" "$benchBytes")" "$(mib "${peaks[phase]}")"
fi
if [ -n "$base" ]; then
  printf '%-30s %10s %12s %12s\n' "baseline" "${med[base]}" "$(perByte "${med[base]}" "$benchBytes")" "$(mib "${peaks[base]}")"
  printf '%-30s %10s %12s %12s\n' "baseline, with gaps" "${med[baseGaps]}" "$(perByte "${med[baseGaps]}" "$gapsBytes")" "$(mib "${peaks[baseGaps]}")"
fi
if [ "$scipy" = 1 ]; then
  printf '%-30s %10s %12s %12s\n' "SciPy script" "${med[scipy]}" "$(perByte "${med[scipy]}" "$benchBytes")" "$(mib "${peaks[scipy]}")"
fi
echo "kdr-align / cp:   $(ratio "${med[align]}" "${med[cp]}")"
echo "kdr-align / read: $(ratio "${med[align]}" "${med[read]}")"
echo "with record / --no-record: $(ratio "${med[align]}" "${med[plain]}")"
echo "kdr-align / cp forced to disk: $(ratio "${med[align]}" "${med[durable]}")"
echo "with gaps / without, per input byte: $(ratio "$(perByte "${med[gaps]}" "$gapsBytes")" "$(perByte "${med[align]}" "$benchBytes")")"
echo "with gaps / without, per output byte: $(ratio "$(perByte "${med[gaps]}" "$gapsOutBytes")" "$(perByte "${med[align]}" "$benchOutBytes")")"
[ "$phase" = 1 ] && echo "--method phase / kdr-align: $(ratio "${med[phase]}" "${med[align]}")"
if [ -n "$base" ]; then
  echo "baseline / kdr-align:             $(ratio "${med[base]}" "${med[align]}")"
  echo "baseline / kdr-align, with gaps:  $(ratio "${med[baseGaps]}" "${med[gaps]}")"
  echo "outputs: the same bytes from both builds, for both recordings"
fi
[ "$scipy" = 1 ] && echo "SciPy script / kdr-align:          $(ratio "${med[scipy]}" "${med[align]}")"
for name in "${names[@]}"; do rm -f "${times[$name]}" "${peaks[$name]}"; done

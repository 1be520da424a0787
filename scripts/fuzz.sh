#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers into ./build-fuzz, makes
# a seed corpus with the generator, and runs each target for a bounded time
# (FUZZ_SECONDS, default 60), the targets side by side. A crash, an overrun or a hang fails the run; the
# reproducer is left in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
build_dir="${ZENTREL_FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
# clang, with libFuzzer and the sanitizer runtimes (only recommended by Debian's
# clang, so an install without recommends leaves them out).
scripts/install-deps.sh clang libclang-rt-dev
CXX=clang++ CC=clang cmake -S . -B "$build_dir" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZENTREL_FUZZ=ON -DZENTREL_SANITIZE=ON -DZENTREL_BUILD_APP=OFF -DZENTREL_BUILD_TESTS=OFF \
    -DZENTREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target fuzz_headers fuzz_convert fuzz_seed_corpus
seeds="$build_dir/seeds"
rm -rf "$seeds" && mkdir -p "$seeds" "$build_dir/artifacts"
"$build_dir/fuzz/fuzz_seed_corpus" "$seeds"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The two targets run side by side, one core each, for the same time.
fuzz() {
  local target=$1 corpus="$build_dir/corpus-$1" log="$build_dir/$1.log"
  mkdir -p "$corpus"
  # A hang beyond the fuzzer's own limits is ended too.
  timeout $((seconds + 120)) "$build_dir/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" \
    -max_len=131072 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build_dir/artifacts/$target-" >"$log" 2>&1
}
targets=(fuzz_headers fuzz_convert)
pids=()
for target in "${targets[@]}"; do
  fuzz "$target" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="$build_dir/$target.log"
  if wait "${pids[$i]}"; then
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
    echo "$target: $runs executions in ${seconds}s, no crash"
  else
    echo "$target: FAILED, see $log"; tail -40 "$log"; status=1
  fi
done
exit $status

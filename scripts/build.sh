#!/usr/bin/env bash
# Configures and builds Zentrel into ./build (or $ZENTREL_BUILD_DIR): the given
# targets, or everything when none are given.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTREL_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"

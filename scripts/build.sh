#!/usr/bin/env bash
# Configures and builds Zentrel into ./build (or $ZENTREL_BUILD_DIR): the given
# targets, or everything when none are given.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTREL_BUILD_DIR:-build}"
launcher=()
# ccache keeps objects across build folders and checkouts (CCACHE_BASEDIR makes
# paths inside the checkout relative, so worktrees share them).
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# ZENTREL_CMAKE_ARGS adds configuration options (CI builds without debug
# information, which compiles a quarter faster and gives the same bits).
read -a extra <<< "${ZENTREL_CMAKE_ARGS:-}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${extra[@]}" >/dev/null
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"

#!/usr/bin/env bash
# Runs contrib/slurm/kdr-align-array.sh on a real one-node Slurm started on this
# machine, and the GNU parallel recipe, over generated recordings
# (tests/cluster/slurm-array-test.sh). Installs slurm-wlm, munge and parallel when
# they are missing, builds kdr-align and kdr-gen in ./build (or $ZENTREL_BUILD_DIR)
# when needed, and bounds the whole test; the test stops its daemons and removes
# its folder however it ends. Needs root (or sudo) for the daemons.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTREL_BUILD_DIR:-build}"
limit="${CLUSTER_CHECK_SECONDS:-300}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

scripts/install-deps.sh slurm-wlm munge parallel
# The test runs daemons of its own (own ports, own munge socket), beside any that
# the machine runs.

timeout 900 scripts/build.sh kdr-align kdr-gen >/dev/null
# SIGTERM at the limit lets the test stop its daemons; SIGKILL 30 s later if not.
$sudo timeout --kill-after=30 "$limit" tests/cluster/slurm-array-test.sh \
  "$build_dir/cli/kdr-align" "$build_dir/tools/kdrgen/kdr-gen"

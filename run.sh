#!/usr/bin/env bash
# Quick start: installs what is missing, builds the three programs (not the tests:
# ./test.sh builds those), and starts the desktop window where a display exists;
# without a display it converts the bundled sample recording.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh zentrel kdr-align kdr-gen
build_dir="${ZENTREL_BUILD_DIR:-build}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build_dir/app/zentrel" ]; then
  exec "$build_dir/app/zentrel" "$@"
fi
sample="$build_dir/sample/sample.kdr"
mkdir -p "$(dirname "$sample")"
"$build_dir/tools/kdrgen/kdr-gen" --preset sample -o "$sample"
echo "No display: converting the sample recording $sample"
"$build_dir/cli/kdr-align" "$sample"

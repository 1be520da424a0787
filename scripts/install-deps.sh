#!/usr/bin/env bash
# Installs the Debian packages Zentrel needs to build and test, when they are missing;
# with package names, those instead (the other scripts install their own tools so:
# clang for the fuzz targets, the package check's tools, Slurm for the cluster check).
#
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail
packages=(cmake ninja-build ccache g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
          nlohmann-json3-dev libxxhash-dev
          qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev xauth help2man
          pybind11-dev python3-dev python3-numpy python3-pytest python3-scipy python3-matplotlib)
if [ $# -gt 0 ]; then
  packages=("$@")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

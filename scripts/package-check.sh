#!/usr/bin/env bash
# Builds the Debian package and checks it the way a user meets it: lintian (no
# errors), desktop-file-validate and appstreamcli on its desktop entry and
# metadata, its file list, then installs it with apt-get, converts a generated
# recording with the installed kdr-align, opens one in the installed window
# (offscreen, closing itself once loaded) and removes the package again. When the
# build has the Python module, the python3-zentrel package of the same run is
# checked, installed and removed alongside: the installed module must convert the
# recording to the same bytes as the installed kdr-align.
# Uses the build in ./build (or $ZENTREL_BUILD_DIR), building it when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTREL_BUILD_DIR:-build}"
step_limit="${PACKAGE_STEP_SECONDS:-600}"

fail() {
  echo "package-check: $*" >&2
  exit 1
}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

scripts/install-deps.sh dpkg-dev file help2man lintian desktop-file-utils appstream shared-mime-info

for installed_before in zentrel python3-zentrel; do
  if dpkg-query -W -f='${Status}' "$installed_before" 2>/dev/null | grep -q "install ok installed"; then
    fail "a $installed_before package is installed already; remove it first"
  fi
done
packages=(zentrel)

work=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-package.XXXXXX")
installed=0
cleanup() {
  if [ $installed -eq 1 ]; then
    $sudo apt-get remove -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== building the package"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# cpack installs what the whole build makes, so the whole build must be there (after
# ./test.sh it is).
timeout "$step_limit" cmake --build "$build_dir" -j"$(nproc)"
(cd "$build_dir" && timeout "$step_limit" cpack -G DEB -B "$work/out" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
deb="$work/out/zentrel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack did not write $deb"
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb --field "$deb" Depends
debs=("$deb")
python_deb=""
if grep -q '^ZENTREL_BUILD_PYTHON:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  python_deb="$work/out/python3-zentrel_${version}_$(dpkg --print-architecture).deb"
  [ -f "$python_deb" ] || fail "cpack did not write $python_deb"
  echo "$(basename "$python_deb"): $(du -k "$python_deb" | cut -f1) KiB"
  dpkg-deb --field "$python_deb" Depends
  debs+=("$python_deb")
  packages+=(python3-zentrel)
fi

echo "== lintian"
timeout "$step_limit" lintian --fail-on error --tag-display-limit 0 "${debs[@]}"

echo "== the package's files"
dpkg-deb -x "$deb" "$work/root"
app_id=org.example.Zentrel
expected=(
  usr/bin/zentrel usr/bin/kdr-align usr/bin/kdr-gen
  "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml"
  usr/share/mime/packages/zentrel.xml usr/share/bash-completion/completions/kdr-align
  usr/share/man/man1/kdr-align.1.gz usr/share/man/man1/kdr-gen.1.gz usr/share/man/man1/zentrel.1.gz
  usr/share/doc/zentrel/copyright usr/share/doc/zentrel/changelog.gz
  usr/share/icons/hicolor/scalable/apps/zentrel.svg
)
for size in 16 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/zentrel.png")
done
for file in "${expected[@]}"; do
  [ -s "$work/root/$file" ] || fail "the package lacks $file"
done
if [ -n "$python_deb" ]; then
  dpkg-deb -x "$python_deb" "$work/python-root"
  module_dir="$work/python-root/usr/lib/python3/dist-packages/zentrel"
  for file in __init__.py __init__.pyi py.typed; do
    [ -f "$module_dir/$file" ] || fail "python3-zentrel lacks usr/lib/python3/dist-packages/zentrel/$file"
  done
  ls "$module_dir"/_zentrel.cpython-*.so >/dev/null 2>&1 || fail "python3-zentrel lacks the compiled module"
  [ -s "$work/python-root/usr/share/doc/python3-zentrel/copyright" ] || fail "python3-zentrel lacks its copyright file"
fi

echo "== desktop-file-validate and appstreamcli"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"

echo "== installing with apt-get"
installed=1
# Without the recommended packages, so that removing zentrel leaves the machine as it was.
timeout "$step_limit" $sudo apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null

echo "== the installed programs"
for program in kdr-align kdr-gen zentrel; do
  shown=$(/usr/bin/$program --version)
  [ "$shown" = "$program $version" ] || fail "$program --version says \"$shown\", not $version"
done
man -w kdr-align kdr-gen zentrel >/dev/null 2>&1 || ! command -v man >/dev/null || fail "man finds no page"
mkdir "$work/data"
timeout 60 /usr/bin/kdr-gen --preset sample --seconds 5 -o "$work/data/sample.kdr" ||
  fail "the installed kdr-gen failed"
timeout 120 /usr/bin/kdr-align -q "$work/data/sample.kdr" || fail "the installed kdr-align failed"
[ -s "$work/data/sample-aligned.kdr" ] || fail "the installed kdr-align wrote nothing"
# The window opens the recording as from a double click and closes itself once it
# is loaded; its exit status says whether it loaded.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
  timeout 60 /usr/bin/zentrel --exit-after-load "$work/data/sample.kdr" || status=$?
[ $status -eq 0 ] || fail "the installed zentrel did not open the recording (exit status $status)"
if [ -n "$python_deb" ]; then
  # Debian's Python finds the installed module (not the build's) and converts as kdr-align does.
  (cd "$work/data" && env -u PYTHONPATH timeout 120 /usr/bin/python3 -c '
import sys, zentrel
assert zentrel.__file__.startswith("/usr/lib/python3/dist-packages/"), zentrel.__file__
assert zentrel.__version__ == sys.argv[1], zentrel.__version__
zentrel.convert("sample.kdr", "python.kdr", record=False)
' "$version") || fail "the installed Python module failed"
  cmp "$work/data/sample-aligned.kdr" "$work/data/python.kdr" ||
    fail "the installed Python module converts otherwise than the installed kdr-align"
fi
# The file type is known to the system's MIME database once the package is in.
if [ -d /usr/share/mime/application ]; then
  [ -f /usr/share/mime/application/x-kdr.xml ] || fail "the MIME database does not know application/x-kdr"
fi

echo "== removing the package"
timeout "$step_limit" $sudo apt-get remove -y -qq "${packages[@]}" >/dev/null
installed=0
if [ -n "$python_deb" ] && [ -e /usr/lib/python3/dist-packages/zentrel ]; then
  fail "/usr/lib/python3/dist-packages/zentrel is still there after removal"
fi
for file in /usr/bin/zentrel /usr/bin/kdr-align /usr/bin/kdr-gen "/usr/share/applications/$app_id.desktop"; do
  [ ! -e "$file" ] || fail "$file is still there after removal"
done
echo "== package check passed: ${debs[*]##*/}"

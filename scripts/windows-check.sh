#!/usr/bin/env bash
# The Windows programs: cross-compiles zentrel.exe (the window, on the Win32 API),
# kdr-align.exe, kdr-gen.exe and the tests of the engine, the command line and the
# window with MinGW-w64, runs the tests under Wine (the window's on a virtual X
# server), checks that kdr-align.exe and the window write the same bytes as the
# Linux kdr-align on recordings from kdr-gen, that zentrel.exe needs no DLL but
# Windows' own and that it loads a recording unattended, and makes
# zentrel-VERSION-win64.zip.
#
#   scripts/windows-check.sh [LINUX_BUILD]
#
# LINUX_BUILD is a build folder with the Linux kdr-align and kdr-gen (by default
# one is made). WINDOWS_BUILD (default build-win64) keeps the cross build, the zip
# and the window's pictures (screenshots/*.png). The byte comparison includes a recording above 4 GiB when 16 GB are free
# (ZENTREL_HUGE=1 always, ZENTREL_HUGE=0 never).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS
jobs="${JOBS:-$(nproc)}"
linux_build="${1:-}"
win_build="${WINDOWS_BUILD:-$root/build-win64}"

scripts/install-deps.sh cmake ninja-build g++ mingw-w64 g++-mingw-w64-x86-64-posix wine64 fonts-wine xvfb \
  googletest libcli11-dev nlohmann-json3-dev libxxhash-dev libgtest-dev
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "windows-check: no wine64 found" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-windows.XXXXXX")
wine_server=""
xvfb_pid=""
cleanup() {
  # Wine leaves its server running for a few seconds after the last program.
  if [ -n "$wine_server" ]; then WINEPREFIX="$scratch/wine" "$wine_server" -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# --- What the cross build links besides the MinGW runtime: GoogleTest built from
# Debian's sources, and the header-only CLI11, JSON and xxHash from the build
# machine's packages, copied so that no header of the build machine's C library
# is seen.
stage="$win_build/deps"
if [ ! -f "$stage/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$scratch/gtest" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$scratch/gtest" -j "$jobs" >/dev/null
  cmake --install "$scratch/gtest" >/dev/null
fi
mkdir -p "$stage/include" "$stage/share/cmake"
cp -r /usr/include/CLI /usr/include/nlohmann "$stage/include/"
cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$stage/share/cmake/"

echo "== cross build"
build_start=$SECONDS
cmake -S . -B "$win_build" -G Ninja "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTREL_BUILD_APP=ON -DZENTREL_BUILD_BENCHMARKS=OFF -DZENTREL_BUILD_PYTHON=OFF \
  -DGTest_DIR="$stage/lib/cmake/GTest" -DCLI11_DIR="$stage/share/cmake/CLI11" \
  -Dnlohmann_json_DIR="$stage/share/cmake/nlohmann_json" -DZENTREL_XXHASH_HEADER=/usr/include/xxhash.h >/dev/null
test_programs=(zentrel_filters_tests zentrel_sweep_tests zentrel_datafile_tests zentrel_convert_tests
               zentrel_kdrgen_tests zentrel_cli_tests app_logic_tests)
window_tests=app_win32_tests
cmake --build "$win_build" -j "$jobs" --target kdr-align kdr-gen zentrel "${test_programs[@]}" "$window_tests" >/dev/null
echo "== cross build took $((SECONDS - build_start)) s"

# --- The tests under Wine, in a fresh Wine prefix of their own. A program that
# crashes ends there (no debugger waits for a click).
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine_server=$(command -v wineserver || true)
[ -n "$wine_server" ] || wine_server=$(dirname "$(readlink -f "$wine")")/wineserver
echo "== tests under Wine"
tests_start=$SECONDS
# One Wine server for the whole check: one that ends between two programs can drop
# the next one's connection ("wine client error ... Connection reset by peer").
timeout 300 "$wine" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix
# The window's fonts (Tahoma for "MS Shell Dlg", Marlett for the caption's
# buttons) from Debian's fonts-wine, and windows that Wine frames itself: the
# virtual X server runs no window manager.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
for value in Decorated Managed; do
  timeout 60 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v "$value" /d N /f >/dev/null 2>&1
done
timeout 60 "$wine_server" -w  # until the server of that first start has gone
"$wine_server" -p
failed=0
for t in "${test_programs[@]}"; do
  exe=$(find "$win_build/tests" -name "$t.exe" | head -n 1)
  if ! timeout 1800 "$wine" "$exe" --gtest_brief=1 > "$scratch/$t.log" 2>&1; then
    echo "FAILED: $t under Wine" >&2
    cat "$scratch/$t.log" >&2
    failed=1
  fi
  grep -E '^\[  (PASSED|SKIPPED|FAILED) ' "$scratch/$t.log" | sed "s/^/$t: /" || true
done
[ "$failed" -eq 0 ] || exit 1
echo "== tests under Wine took $((SECONDS - tests_start)) s"

# --- kdr-align.exe against the Linux kdr-align: the same outputs, byte for byte.
if [ -z "$linux_build" ]; then
  linux_build="$scratch/linux"
  cmake -S . -B "$linux_build" -G Ninja "${launcher[@]}" -DZENTREL_BUILD_APP=OFF -DZENTREL_BUILD_TESTS=OFF \
    -DZENTREL_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$linux_build" -j "$jobs" --target kdr-align kdr-gen >/dev/null
fi
linux_align="$linux_build/cli/kdr-align"
linux_gen="$linux_build/tools/kdrgen/kdr-gen"
echo "== kdr-align.exe against the Linux kdr-align"
compare_start=$SECONDS
data="$scratch/data"
mkdir -p "$data/linux" "$data/windows"
# name | kdr-gen options | kdr-align options
cases=(
  "small|--preset small --seed 1|"
  "gaps|--preset small --seed 7 --gap-probability 0.2 --rate 500 --channels 6|--headstage ac --breakout"
  "bessel|--preset small --seed 3 --rate 2000 --channels 3 --block-samples 997|--highpass bessel:2:0.7 --lowpass elliptic:4:300 --separator bessel:8:150"
  "sample|--preset sample --seed 11|--preset 5 --headstage vlsi -j 3"
  "phase|--preset small --seed 9 --gap-probability 0.1 --rate 2000 --channels 4|--method phase --preset 9 --headstage ac"
)
# 64 channels at 2000 Hz for 5 h: 4.7 GB, so offsets beyond 32 bits are used. It
# needs three such files at once; without 16 GB free it is left out.
huge="${ZENTREL_HUGE:-auto}"
if [ "$huge" = auto ]; then
  free_kb=$(df -Pk "$data" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -ge $((16 * 1024 * 1024)) ]; then huge=1; else huge=0; fi
  [ "$huge" = 1 ] || echo "note: less than 16 GB free in $data: no recording above 4 GiB this time"
fi
if [ "$huge" = 1 ]; then
  cases+=("huge|--preset small --seed 5 --rate 2000 --channels 64 --seconds 18000 --spike-share 0|--channels 1-4")
fi
for entry in "${cases[@]}"; do
  IFS='|' read -r name gen_options align_options <<<"$entry"
  # shellcheck disable=SC2086  # the options are words
  "$linux_gen" -o "$data/$name.kdr" $gen_options >/dev/null
  # kdr-gen.exe writes the same recording from the same seed.
  # shellcheck disable=SC2086
  timeout 1800 "$wine" "$win_build/tools/kdrgen/kdr-gen.exe" -o "$data/windows/$name-gen.kdr" $gen_options >/dev/null
  cmp "$data/$name.kdr" "$data/windows/$name-gen.kdr"
  rm -f "$data/windows/$name-gen.kdr"
  # shellcheck disable=SC2086
  "$linux_align" -q --no-record $align_options -o "$data/linux/$name-aligned.kdr" "$data/$name.kdr"
  # shellcheck disable=SC2086
  timeout 1800 "$wine" "$win_build/cli/kdr-align.exe" -q --no-record $align_options \
    -o "$data/windows/$name-aligned.kdr" "$data/$name.kdr"
  cmp "$data/linux/$name-aligned.kdr" "$data/windows/$name-aligned.kdr"
  echo "$name: $(stat -c %s "$data/$name.kdr") bytes in, the same $(stat -c %s "$data/linux/$name-aligned.kdr") bytes out"
  rm -f "$data/$name.kdr" "$data/linux/$name-aligned.kdr" "$data/windows/$name-aligned.kdr"
done
# A folder and a file name beyond the system's code page, and the record beside the output.
unicode="$data/Maus Ä €"
mkdir -p "$unicode"
"$linux_gen" -o "$unicode/Ableitung ü.kdr" --preset small --seed 2 >/dev/null
timeout 600 "$wine" "$win_build/cli/kdr-align.exe" -q "$unicode/Ableitung ü.kdr"
"$linux_align" -q --no-record -o "$data/linux/unicode.kdr" "$unicode/Ableitung ü.kdr"
cmp "$data/linux/unicode.kdr" "$unicode/Ableitung ü-aligned.kdr"
[ -s "$unicode/Ableitung ü-aligned.json" ] || { echo "windows-check: no record beside the output" >&2; exit 1; }
timeout 600 "$wine" "$win_build/cli/kdr-align.exe" --check "$unicode/Ableitung ü-aligned.json" >/dev/null
if ls "$unicode"/*.part-* >/dev/null 2>&1; then echo "windows-check: a temporary file was left" >&2; exit 1; fi
echo "unicode names: the same bytes, the record checks"
# Several files at once, from a list with Windows line ends, into another folder.
batch="$data/batch"
mkdir -p "$batch/in" "$batch/linux" "$batch/windows"
for seed in 21 22 23; do "$linux_gen" -o "$batch/in/r$seed.kdr" --preset small --seed "$seed" >/dev/null; done
printf '%s\r\n' "$batch/in/r21.kdr" "$batch/in/r22.kdr" "$batch/in/r23.kdr" >"$batch/list.txt"
if ! timeout 600 "$wine" "$win_build/cli/kdr-align.exe" -q --no-record --parallel-files 2 --output-dir "$batch/windows" \
    --files-from "$batch/list.txt" >"$scratch/batch.log" 2>&1; then
  cat "$scratch/batch.log" >&2
  exit 1
fi
grep -q "3 of 3 files were processed successfully" "$scratch/batch.log"
"$linux_align" -q --no-record --output-dir "$batch/linux" "$batch"/in/r2[123].kdr >/dev/null 2>&1
for seed in 21 22 23; do cmp "$batch/linux/r$seed-aligned.kdr" "$batch/windows/r$seed-aligned.kdr"; done
echo "a batch of three, two at a time from a CR LF list: the same bytes"
echo "== byte comparison took $((SECONDS - compare_start)) s"

# --- The window: its tests on a virtual X server, with a recording the Linux
# kdr-gen wrote and the Linux kdr-align's output of it to compare with; its
# pictures as PNG; the DLLs it imports; an unattended load of a good and of a
# damaged recording.
echo "== the window under Wine"
window_start=$SECONDS
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; echo "windows-check: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"
window="$data/window"
mkdir -p "$window"
"$linux_gen" -o "$window/reference.kdr" --preset small --seed 4 --gap-probability 0.1 >/dev/null
"$linux_align" -q --no-record -o "$window/reference-aligned.kdr" "$window/reference.kdr"
screenshots="$win_build/screenshots"
rm -rf "$screenshots"
exe=$(find "$win_build/tests" -name "$window_tests.exe" | head -n 1)
# At 96 dots per inch, then at 144 (150 %), where Windows scales the dialogs and
# the program the rest; the pictures of the second run go to screenshots/144-dpi.
for dpi in 96 144; do
  folder="$screenshots"
  if [ "$dpi" != 96 ]; then folder="$screenshots/$dpi-dpi"; fi
  timeout 60 "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  if ! ZENTREL_SCREENSHOT_DIR="$folder" ZENTREL_REFERENCE_RECORDING="$window/reference.kdr" \
      ZENTREL_REFERENCE_OUTPUT="$window/reference-aligned.kdr" \
      timeout 600 "$wine" "$exe" --gtest_brief=1 > "$scratch/$window_tests.log" 2>&1; then
    echo "FAILED: $window_tests under Wine at $dpi dots per inch" >&2
    cat "$scratch/$window_tests.log" >&2
    exit 1
  fi
  grep -E '^\[  (PASSED|SKIPPED|FAILED) ' "$scratch/$window_tests.log" | sed "s/^/$window_tests at $dpi dpi: /" || true
done
timeout 60 "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
# BMP as the tests write them, PNG to look at.
for picture in "$screenshots"/*.bmp "$screenshots"/*/*.bmp; do
  [ -e "$picture" ] || continue
  if command -v convert >/dev/null; then
    convert "$picture" "${picture%.bmp}.png"
  else
    python3 - "$picture" "${picture%.bmp}.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
rows = [data[offset + 4 * width * y: offset + 4 * width * (y + 1)] for y in range(height)][::-1]
raw = b"".join(b"\0" + bytes(v for i in range(0, len(r), 4) for v in (r[i + 2], r[i + 1], r[i])) for r in rows)
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
open(sys.argv[2], "wb").write(png + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
PY
  fi
  rm -f "$picture"
done
for picture in main-window-start main-window select-channels about filter-response filter-preview filter-average; do
  for folder in "$screenshots" "$screenshots/144-dpi"; do
    [ -s "$folder/$picture.png" ] || { echo "windows-check: no picture $folder/$picture.png" >&2; exit 1; }
  done
done
echo "pictures: $(cd "$screenshots" && echo *.png)"
# Only Windows' own DLLs: the C and C++ runtimes are linked in.
zentrel_exe="$win_build/app/win32/zentrel.exe"
imports=$(x86_64-w64-mingw32-objdump -p "$zentrel_exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
  case "$dll" in
    kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | shell32.dll | ole32.dll | advapi32.dll | \
    gdiplus.dll | msvcrt.dll | uxtheme.dll | shlwapi.dll) ;;
    *) echo "windows-check: zentrel.exe imports $dll, which is not part of Windows" >&2; exit 1 ;;
  esac
done
echo "zentrel.exe imports only Windows' own DLLs: $(echo $imports)"
# Unattended: a good recording loads (status 0); a damaged one gives status 1 and
# its message on standard error, with no box waiting for a click (the timeout
# would end that).
"$linux_gen" -o "$window/damaged.kdr" --preset small --seed 5 --fault shorter-than-headers >/dev/null
load_start=$(date +%s%N)
timeout 60 "$wine" "$zentrel_exe" --exit-after-load "$window/reference.kdr"
load_ms=$((($(date +%s%N) - load_start) / 1000000))
status=0
timeout 60 "$wine" "$zentrel_exe" --exit-after-load "$window/damaged.kdr" 2>"$scratch/damaged.log" || status=$?
if [ "$status" -ne 1 ] || ! grep -q '^zentrel: ' "$scratch/damaged.log"; then
  cat "$scratch/damaged.log" >&2
  echo "windows-check: zentrel.exe --exit-after-load on a damaged recording gave status $status" >&2
  exit 1
fi
echo "zentrel.exe --exit-after-load: a good recording in $load_ms ms (start, load, close); a damaged one: $(head -n 1 "$scratch/damaged.log")"
echo "zentrel.exe: $(stat -c %s "$zentrel_exe") bytes as built, $(x86_64-w64-mingw32-strip -o "$scratch/zentrel.exe" "$zentrel_exe" && stat -c %s "$scratch/zentrel.exe") stripped (as in the zip)"
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
echo "== the window under Wine took $((SECONDS - window_start)) s"

# --- The zip a lab copies onto its acquisition machine.
(cd "$win_build" && cpack -G ZIP >/dev/null)
zip="$win_build/zentrel-$(sed -n 's/^project(Zentrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win64.zip"
[ -f "$zip" ] || { echo "windows-check: $zip was not made" >&2; exit 1; }
listing=$(unzip -Z1 "$zip" 2>/dev/null || python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
for f in zentrel.exe kdr-align.exe kdr-gen.exe README.md LICENSE.txt; do
  grep -qE "(^|/)$f\$" <<<"$listing" || { echo "windows-check: $f is missing from $zip" >&2; exit 1; }
done
echo "== $zip: $(wc -l <<<"$listing") files"
echo "== Windows check passed after $((SECONDS - start)) s"

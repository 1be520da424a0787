#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that every piece a desktop
# installation needs is in place: the programs, the desktop entry and its metadata,
# the KDR file type, the icons, the manual pages, the completion and the licence.
# With PYTHON_DIR (the Python module's folder under the prefix), the zentrel package
# must be there too.
# Usage: check-install.sh BUILD_DIR WITH_APP(ON|OFF) [PYTHON_DIR]
set -euo pipefail
build_dir=$1
with_app=$2
python_dir=${3:-}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

expected=(
  bin/kdr-align
  bin/kdr-gen
  share/mime/packages/zentrel.xml
  share/bash-completion/completions/kdr-align
  share/doc/zentrel/copyright
  share/doc/zentrel/changelog.gz
  share/man/man1/kdr-align.1.gz
  share/man/man1/kdr-gen.1.gz
)
if [ -n "$python_dir" ]; then
  expected+=("$python_dir/zentrel/__init__.py" "$python_dir/zentrel/__init__.pyi")
  module=$(ls "$build_dir"/python/zentrel/_zentrel.*.so)
  expected+=("$python_dir/zentrel/$(basename "$module")")
fi
if [ "$with_app" = ON ]; then
  expected+=(
    bin/zentrel
    share/applications/org.example.Zentrel.desktop
    share/metainfo/org.example.Zentrel.metainfo.xml
    share/man/man1/zentrel.1.gz
    share/icons/hicolor/scalable/apps/zentrel.svg
  )
  for size in 16 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/zentrel.png")
  done
fi

status=0
for file in "${expected[@]}"; do
  if [ ! -s "$prefix/$file" ]; then
    echo "missing from the installation: $file"
    status=1
  fi
done
[ $status -eq 0 ] || exit $status

# The manual pages describe the options the programs really have.
for program in kdr-align kdr-gen; do
  page=$(gzip -dc "$prefix/share/man/man1/$program.1.gz")
  for option in $("$prefix/bin/$program" --help | grep -oE -- '--[a-z][-a-z]+' | sort -u); do
    if ! grep -qF -- "${option//-/\\-}" <<<"$page" && ! grep -qF -- "$option" <<<"$page"; then
      echo "$program.1 does not mention $option"
      status=1
    fi
  done
done

# Each page has the sections a manual page is read for, in plain words: no option
# parser's notation; the window's page names the remembered settings file.
pages="kdr-align kdr-gen"
[ "$with_app" = ON ] && pages="$pages zentrel"
for program in $pages; do
  page=$(gzip -dc "$prefix/share/man/man1/$program.1.gz")
  for section in '.SH "EXIT STATUS"' '.SH EXAMPLES'; do
    if ! grep -qxF -- "$section" <<<"$page"; then
      echo "$program.1 has no section $section"
      status=1
    fi
  done
  if grep -nE '(^| |:)(INT|FLOAT|TEXT)\b|Excludes:|Needs:| in \\?\[' <<<"$page"; then
    echo "$program.1 shows the option parser's notation (above)"
    status=1
  fi
done
if [ "$with_app" = ON ] && ! gzip -dc "$prefix/share/man/man1/zentrel.1.gz" | grep -q 'zentrel/settings.json'; then
  echo "zentrel.1 does not name the remembered settings file"
  status=1
fi

# The installed icons have the sizes their folders name.
if [ "$with_app" = ON ]; then
  for size in 16 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/zentrel.png"
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
      echo "zentrel.png in ${size}x${size} is ${width}x${height}"
      status=1
    fi
  done
fi

# The desktop entry opens KDR recordings, the type the file type defines.
if [ "$with_app" = ON ]; then
  mime=$(grep -oE 'type="[^"]+"' "$prefix/share/mime/packages/zentrel.xml" | head -1 | cut -d'"' -f2)
  grep -qx "MimeType=$mime;" "$prefix/share/applications/org.example.Zentrel.desktop" ||
    { echo "the desktop entry does not open $mime"; status=1; }
  grep -q '<glob pattern="\*.kdr"/>' "$prefix/share/mime/packages/zentrel.xml" ||
    { echo "the file type does not match *.kdr"; status=1; }
fi
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs kv KALIRO Plate: the Debian packages the build needs (only the
# missing ones; sudo only for them), the build, then the VST 3 bundle, the
# factory presets, the LV2 bundle, the tools and their manual pages. Run as a
# normal user it installs for that user (~/.vst3, ~/.lv2, ~/.local), run as
# root for everyone (/usr/local).
# It lists what it installed, so that scripts/uninstall.sh removes exactly
# that.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'TEXT'
Usage: bash scripts/install.sh [--user | --system] [OPTIONS]

  --user            for the current user: bundle in ~/.vst3, presets in
                    ~/.vst3/presets, LV2 bundle in ~/.lv2, tools in
                    ~/.local/bin, manual pages in ~/.local/share/man/man1
                    (the default for a normal user)
  --system          for everyone: bundle in /usr/local/lib/vst3, presets in
                    /usr/local/share/vst3/presets, LV2 bundle in
                    /usr/local/lib/lv2, tools in /usr/local/bin, manual
                    pages in /usr/local/share/man/man1 (the default for root)
  --prefix DIR      tools and manual pages (and for everyone the bundles and
                    presets) under DIR instead
  --vst3-dir DIR    the bundle into DIR instead
  --preset-dir DIR  the presets into DIR/ORVELA Soft/kv KALIRO Plate instead
  --lv2-dir DIR     the LV2 bundle into DIR instead
  --build-dir DIR   build in DIR (default: build, or $BUILD_DIR)
  --no-build        install what DIR holds already: no packages, no build,
                    no demo
  -h, --help        this text

DESTDIR=/some/root installs under that folder (for packaging).
Remove the installation with: bash scripts/uninstall.sh [--user | --system] [--prefix DIR]
TEXT
}

scope=""
prefix=""
vst3_dir=""
preset_dir=""
lv2_dir=""
build=${BUILD_DIR:-build}
build_it=1
while [ $# -gt 0 ]; do
  case $1 in
    --user) scope=user ;;
    --system) scope=system ;;
    --prefix) prefix=${2:?--prefix needs a folder}; shift ;;
    --prefix=*) prefix=${1#*=} ;;
    --vst3-dir) vst3_dir=${2:?--vst3-dir needs a folder}; shift ;;
    --vst3-dir=*) vst3_dir=${1#*=} ;;
    --preset-dir) preset_dir=${2:?--preset-dir needs a folder}; shift ;;
    --preset-dir=*) preset_dir=${1#*=} ;;
    --lv2-dir) lv2_dir=${2:?--lv2-dir needs a folder}; shift ;;
    --lv2-dir=*) lv2_dir=${1#*=} ;;
    --build-dir) build=${2:?--build-dir needs a folder}; shift ;;
    --build-dir=*) build=${1#*=} ;;
    --no-build) build_it=0 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "install.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

source scripts/installplaces.sh
given_prefix=$prefix
choose_places "$scope" "$prefix" "$vst3_dir" "$preset_dir" "$lv2_dir"
destdir=${DESTDIR:-}
if [ "$scope" = system ] && [ "$(id -u)" -ne 0 ] && [ -z "$destdir" ]; then
  echo "install.sh: installing for everyone needs root (sudo bash scripts/install.sh), or use --user" >&2
  exit 2
fi

if [ "$build_it" = 1 ]; then
  bash scripts/deps.sh build
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j"$(nproc)"
fi
[ -f "$build/cmake_install.cmake" ] || { echo "install.sh: nothing built in $build" >&2; exit 1; }

# Install into a private folder first: its files are the list, and its
# folders that do not exist yet are the ones the install creates.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage KALIRO_VST3_DIR=$vst3_dir KALIRO_PRESET_DIR=$preset_dir KALIRO_LV2_DIR=$lv2_dir cmake --install "$build" --prefix "$prefix" > /dev/null
mkdir -p "$stage$data_dir"
touch "$stage$manifest"

old_manifest="$destdir$manifest"
new_manifest="$stage/manifest.new"
{
  echo "# kv KALIRO Plate, installed $(date -u +%Y-%m-%dT%H:%M:%SZ); scripts/uninstall.sh removes what is listed"
  echo "root $prefix"
  echo "root $vst3_dir"
  echo "root $preset_dir"
  echo "root $lv2_dir"
  (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\.||' | sort) | while IFS= read -r folder; do
    if [ ! -e "$destdir$folder" ] || grep -qxF "folder $folder" "$old_manifest" 2> /dev/null; then
      echo "folder $folder"
    fi
  done
  (cd "$stage" && find . -mindepth 2 -type f | sed 's|^\.||' | sort) | while IFS= read -r file; do
    [ "$file" = "$manifest" ] && continue
    echo "file $(sha256sum < "$stage$file" | cut -d' ' -f1) $file"
  done
} > "$new_manifest"

# What an earlier install put there and this one does not: gone, if unchanged.
if [ -f "$old_manifest" ]; then
  sed -n 's/^file [^ ]* //p' "$new_manifest" > "$stage/files.new"
  grep '^file ' "$old_manifest" | while read -r _ sum file; do
    if ! grep -qxF "$file" "$stage/files.new" && [ -f "$destdir$file" ] &&
      [ "$(sha256sum < "$destdir$file" | cut -d' ' -f1)" = "$sum" ]; then
      rm -f "$destdir$file"
    fi
  done
fi

DESTDIR=$destdir KALIRO_VST3_DIR=$vst3_dir KALIRO_PRESET_DIR=$preset_dir KALIRO_LV2_DIR=$lv2_dir cmake --install "$build" --prefix "$prefix" > /dev/null
mkdir -p "$destdir$data_dir"
cp "$new_manifest" "$destdir$manifest"

echo
if [ "$scope" = system ]; then echo "Installed kv KALIRO Plate for everyone${destdir:+ under $destdir}:"; else
  echo "Installed kv KALIRO Plate for $(id -un)${destdir:+ under $destdir}:"; fi
echo "  plug-in        $vst3_dir/KV_KALIROPlate.vst3"
echo "  presets        $preset_dir/ORVELA Soft/kv KALIRO Plate"
[ ! -d "$build/kv-kaliro-plate.lv2" ] || echo "  LV2 plug-in    $lv2_dir/kv-kaliro-plate.lv2"
echo "  tools          $prefix/bin/kaliro-render, $prefix/bin/kaliro-info"
echo "  manual pages   $prefix/share/man/man1/kaliro-render.1, kaliro-info.1"
echo "  list of files  $manifest"
# The removal as a command that works as printed, from any folder: the
# options that chose the places, quoted for the shell.
remove=(bash "$PWD/scripts/uninstall.sh" "--$scope")
[ -z "$given_prefix" ] || remove+=(--prefix "$given_prefix")
echo "Remove it with:  ${destdir:+DESTDIR=$(printf '%q' "$destdir") }$(printf '%q ' "${remove[@]}" | sed 's/ $//')"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Note: $prefix/bin is not on your PATH; Debian's ~/.profile adds ~/.local/bin at the next login once it exists." ;;
esac

if [ "$build_it" = 1 ] && [ -z "$destdir" ]; then
  # What a host finds in the installed bundle, and a short demo through it:
  # the impulse response and its plot.
  echo
  "$prefix/bin/kaliro-info" --bundle "$vst3_dir/KV_KALIROPlate.vst3"
  mkdir -p "$build/demo"
  "$prefix/bin/kaliro-render" --bundle "$vst3_dir/KV_KALIROPlate.vst3" --force \
    --ir "$build/demo/plate-ir.wav" --plot "$build/demo/plate-ir.png"
fi

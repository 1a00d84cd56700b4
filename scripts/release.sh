#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the release of the checked-out commit in dist/:
#   kv-kaliro-plate_VERSION-1_amd64.deb                the Debian package
#   kv-kaliro-plate_VERSION-1_arm64.deb                the same for 64-bit ARM
#   kv-kaliro-plate-VERSION-windows-x86_64-setup.exe   the Windows installer
#   kv-kaliro-plate-VERSION-linux-x86_64.tar.gz
#   kv-kaliro-plate-VERSION-linux-aarch64.tar.gz
#   kv-kaliro-plate-VERSION-windows-x86_64.zip
# The archives hold the bundle KV_KALIROPlate.vst3, the factory presets in the
# folder layout of the platform's preset folder (presets/ for ~/.vst3/presets,
# VST3 Presets/ for Documents\VST3 Presets), README.md and LICENSE in one
# folder, the Linux archives also the LV2 bundle kv-kaliro-plate.lv2; each
# archive's bundle holds its own platform's module only; the packages
# (scripts/debian-package.sh) install the bundles, the presets, the tools
# and their manual pages for everyone, the installer
# (scripts/windows-installer.sh) the Windows archive's bundle and presets.
# The same commit gives the same bytes: no time stamp in the DLL, build
# paths kept out of the binaries, every file dated to the commit, fixed
# order, owner and permissions in the archives and packages.
#   --check  builds everything twice, in fresh folders, and compares.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/deps.sh release

version=$(sed -n 's/^project(KaliroPlate VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Every file carries the commit's time (or the epoch outside a git checkout).
epoch=$(git log -1 --format=%ct 2>/dev/null || echo 0)
export TZ=UTC LC_ALL=C SOURCE_DATE_EPOCH=$epoch

build_bundle() { # <build dir> <targets> <cmake args...>: release build
  local dir=$1 targets=$2; shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$root/=" "$@" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j"$(nproc)" --target $targets >/dev/null
}

stage() { # <build dir> <folder name> <staging dir> <presets folder name>:
  # bundle, the build's factory presets, README, licence
  local folder=$3/$2
  rm -rf "$folder"
  mkdir -p "$folder"
  cp -R "$1/KV_KALIROPlate.vst3" README.md LICENSE "$folder/"
  cp -R "$1/presets" "$folder/$4"
  [ ! -d "$1/kv-kaliro-plate.lv2" ] || cp -R "$1/kv-kaliro-plate.lv2" "$folder/"
  find "$folder" -type d -exec chmod 755 {} +
  find "$folder" -type f -exec chmod 644 {} +
  find "$folder/KV_KALIROPlate.vst3/Contents" -mindepth 2 ! -path '*/Resources/*' -type f -exec chmod 755 {} +
  find "$folder" -path '*.lv2/*' -name '*.so' -type f -exec chmod 755 {} +
  find "$folder" -exec touch -h -d "@$epoch" {} +
}

make_release() { # <work dir> <output dir>
  local work=$1 out=$2
  local linux=kv-kaliro-plate-$version-linux-x86_64 aarch64=kv-kaliro-plate-$version-linux-aarch64
  local windows=kv-kaliro-plate-$version-windows-x86_64
  # Linux, x86_64 and aarch64: everything the package installs, the LV2
  # bundle too; Windows: what the archive and the installer hold.
  build_bundle "$work/linux" all
  build_bundle "$work/aarch64" all -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
  build_bundle "$work/windows" "KV_KALIROPlate kaliro_factory_presets" -DKALIRO_BUILD_TOOLS=OFF \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  stage "$work/linux" "$linux" "$work/stage" presets
  stage "$work/aarch64" "$aarch64" "$work/stage" presets
  stage "$work/windows" "$windows" "$work/stage" "VST3 Presets"
  mkdir -p "$out"
  rm -f "$out/$linux.tar.gz" "$out/$aarch64.tar.gz" "$out/$windows.zip"
  for folder in "$linux" "$aarch64"; do
    (cd "$work/stage" &&
      tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --format=gnu -cf - "$folder" |
        gzip -9 -n >"$root/$out/$folder.tar.gz")
    echo "$out/$folder.tar.gz"
  done
  # -X: no owner ids or extra time fields; names in sorted order.
  (cd "$work/stage" && find "$windows" | sort | zip -q -X -9 -@ "$root/$out/$windows.zip")
  echo "$out/$windows.zip"
  bash scripts/debian-package.sh "$work/linux" "$out"
  bash scripts/debian-package.sh "$work/aarch64" "$out"
  bash scripts/windows-installer.sh "$work/stage/$windows" "$out/$windows-setup.exe"
}

if [ "${1:-}" = "--check" ]; then
  rm -rf build-release-check
  make_release build-release-check/first build-release-check/first/dist >/dev/null
  make_release build-release-check/second build-release-check/second/dist >/dev/null
  for archive in build-release-check/first/dist/*; do
    name=$(basename "$archive")
    if ! cmp "$archive" "build-release-check/second/dist/$name"; then
      echo "release: $name differs between two builds of the same commit"
      exit 1
    fi
    echo "release: $name is the same from two fresh builds ($(sha256sum <"$archive" | cut -c1-16))"
  done
  exit 0
fi

make_release build-release dist

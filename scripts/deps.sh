#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the build and the tests need (only what is
# missing). Runs apt-get as root, through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  juce-modules-source-data          # the VST 3 SDK core
  googletest libgtest-dev libbenchmark-dev
  libcairo2-dev libxcb1-dev rapidjson-dev   # the editor: cairo on XCB, UI description reader
  fonts-dejavu-core                         # the editor's typeface
  libx11-dev libxtst-dev xvfb xauth         # editor tests: host window, synthetic input, headless X server
  libsndfile1-dev libfontconfig-dev         # kaliro-render: audio files; its plots use cairo and fontconfig
  libebur128-dev                            # kaliro-render: loudness and true peak (EBU R128)
  lv2-dev                                   # the LV2 plug-in: its headers; lv2_validate for its tests
  liblilv-dev lilv-utils sordi              # tests: the LV2 host library, lv2apply, sord_validate
  sox ffmpeg                                # tests: kaliro-render's pipes, read as these programs read them
  groff-base                                # tests: the manual pages are checked with groff
  espeak-ng                                 # tests: the speech the presets are measured on
  clang libclang-rt-14-dev                  # tests: the clang sanitizer build, the fuzz targets (libFuzzer)
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64   # the Windows module, cross-built
  wine64                                    # its tests, run under Wine
  zip                                       # the Windows release archive
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
# Wait for another apt run (a second build on the same machine) instead of failing.
apt_options=(-o DPkg::Lock::Timeout=900)
$sudo apt-get "${apt_options[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"

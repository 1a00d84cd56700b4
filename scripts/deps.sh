#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages a purpose needs (only what is missing).
# Runs apt-get as root, through sudo when not root.
#   deps.sh build     building and installing for Linux (scripts/install.sh)
#   deps.sh release   that, the Windows and Linux aarch64 cross-builds and
#                     the packaging tools (scripts/release.sh)
#   deps.sh test      that, and the test tools (scripts/test.sh)
#   deps.sh           everything
set -euo pipefail

# Building the plug-in, its tools and manual pages for Linux.
build=(
  build-essential cmake pkg-config
  juce-modules-source-data                  # the VST 3 SDK core
  libcairo2-dev libxcb1-dev rapidjson-dev   # the editor: cairo on XCB, UI description reader
  libx11-dev                                # the in-project host's editor window
  fonts-dejavu-core                         # the editor's typeface
  libsndfile1-dev libfontconfig-dev         # kaliro-render: audio files; its plots use cairo and fontconfig
  libebur128-dev                            # kaliro-render: loudness and true peak (EBU R128)
  lv2-dev                                   # the LV2 plug-in's headers (and lv2_validate)
)
# The Windows module, cross-built.
windows=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
)
# The Linux aarch64 module and tools, cross-built against Debian's arm64
# libraries (multiarch: installed beside the build machine's).
aarch64=(
  g++-aarch64-linux-gnu pkgconf:arm64      # the compiler; aarch64-linux-gnu-pkg-config reads the arm64 .pc files
  libcairo2-dev:arm64 libxcb1-dev:arm64 libx11-dev:arm64 libfontconfig-dev:arm64
  libsndfile1-dev:arm64 libebur128-dev:arm64 lv2-dev:arm64
)
# The release: Windows archive and installer, the Debian package (dpkg-dev
# comes with build-essential).
release=(
  zip                                       # the Windows release archive
  nsis                                      # the Windows installer (makensis)
)
# The tests and what they run.
test=(
  googletest libgtest-dev libbenchmark-dev
  libxtst-dev xvfb xauth                    # editor tests: synthetic input, headless X server
  groff-base                                # the manual pages are checked with groff
  sox ffmpeg                                # kaliro-render's pipes, read as these programs read them
  espeak-ng                                 # the speech the presets are measured on
  clang libclang-rt-14-dev                  # the clang sanitizer build, the fuzz targets (libFuzzer)
  wine64                                    # the Windows tests and the installer's, under Wine
  qemu-user libxtst-dev:arm64               # the aarch64 tests under qemu-user, their XTest (linked, not used)
  unzip                                     # the installer's test compares with the Windows archive
  lintian                                   # the Debian package's check
  liblilv-dev lilv-utils sordi              # the LV2 tests: lilv, its lv2apply, lv2_validate's sord_validate
)

purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(test)
packages=()
for purpose in "${purposes[@]}"; do
  case $purpose in
    build) packages+=("${build[@]}") ;;
    release) packages+=("${build[@]}" "${windows[@]}" "${aarch64[@]}" "${release[@]}") ;;
    test) packages+=("${build[@]}" "${windows[@]}" "${aarch64[@]}" "${release[@]}" "${test[@]}") ;;
    *) echo "deps.sh: unknown purpose $purpose (build, release or test)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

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
# arm64 packages come from Debian's multiarch: dpkg has to know the architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
$sudo apt-get "${apt_options[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then builds and runs every test: the release
# (archives, Debian package, Windows installer) built twice from fresh
# folders and compared, a release build's tests with the Debian package's
# (lintian; as root a real install and removal), the same tests under
# AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer, the Windows module cross-built and its tests under Wine
# (compared with the release build's renders and editor screenshots) with
# the installer's round trip, the Linux aarch64 module cross-built and its
# module, engine, reference, conformance and controller suites under
# qemu-user (compared with the release build's renders), and with clang the module and its host-level
# tests under AddressSanitizer with UndefinedBehaviorSanitizer and the fuzz
# targets (libFuzzer), each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test
jobs=$(nproc)

run_suite() { # <build dir> <cmake args...>
  local dir=$1; shift
  echo "=== $dir"
  cmake -S . -B "$dir" -DKALIRO_BUILD_TESTS=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs"
}

bash scripts/release.sh --check
packages=$PWD/build-release-check/first/dist # what the package and installer tests take
run_suite build-test -DCMAKE_BUILD_TYPE=Release -DKALIRO_BUILD_BENCHMARKS=ON -DKALIRO_PACKAGES_DIR="$packages"
run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALIRO_BUILD_BENCHMARKS=ON -DKALIRO_SANITIZE=address,undefined
run_suite build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALIRO_BUILD_BENCHMARKS=ON -DKALIRO_SANITIZE=thread
# Windows: GoogleTest built from Debian's source, tests under Wine in a
# prefix under build-win (cmake/wine-run.sh), the editor's on an X server of
# their own; renders and editor screenshots compared with the release build's;
# the installer in a prefix of its own.
run_suite build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKALIRO_OTHER_RENDERS="$PWD/build-test/platform-renders" -DKALIRO_OTHER_SCREENSHOTS="$PWD/build-test/test-output" \
  -DKALIRO_PACKAGES_DIR="$packages"

# Linux aarch64: GoogleTest built from Debian's source, the suites that show
# the port works under qemu-user (slow: the others are the same code as on
# x86_64), renders compared with the release build's; the module's machine
# code checked for fused multiply-adds.
echo "=== build-arm"
cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKALIRO_BUILD_TESTS=ON -DKALIRO_BUILD_TOOLS=OFF -DKALIRO_BUILD_LV2=OFF -DKALIRO_OTHER_RENDERS="$PWD/build-test/platform-renders"
cmake --build build-arm -j"$jobs" --target host_tests
ctest --test-dir build-arm --output-on-failure --no-tests=error -j"$jobs" \
  -R '^module_unfused_arithmetic$|(^|/)(Module|Factory|Reverb|ReferenceRender|Conformance[A-Za-z]*|Controller[A-Za-z]*|PlatformAgreement)\.'

echo "=== build-fuzz"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKALIRO_SANITIZE=address,undefined -DKALIRO_BUILD_TESTS=ON -DKALIRO_BUILD_FUZZERS=ON -DKALIRO_BUILD_TOOLS=OFF
cmake --build build-fuzz -j"$jobs" --target kaliro_fuzzers host_tests
ctest --test-dir build-fuzz --output-on-failure --no-tests=error -j"$jobs" -L "fuzz|host_tests"

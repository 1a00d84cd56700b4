#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then builds and runs every test: a release build,
# and the same tests under AddressSanitizer with UndefinedBehaviorSanitizer
# and under ThreadSanitizer (gcc), and once more under AddressSanitizer with
# UndefinedBehaviorSanitizer built by clang, with the fuzz targets, each
# fuzzing for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

run_suite() { # <build dir> <cmake args...>
  local dir=$1; shift
  echo "=== $dir"
  cmake -S . -B "$dir" -DKALIRO_BUILD_TESTS=ON -DKALIRO_BUILD_BENCHMARKS=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs"
}

run_suite build-test -DCMAKE_BUILD_TYPE=Release
run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALIRO_SANITIZE=address,undefined
run_suite build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALIRO_SANITIZE=thread
CC=clang CXX=clang++ run_suite build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALIRO_SANITIZE=address,undefined \
  -DKALIRO_BUILD_FUZZERS=ON

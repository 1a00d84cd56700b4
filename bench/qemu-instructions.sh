#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# qemu-instructions.sh PROCESS_FRAMES RATE BLOCK F64 AUTOMATE BLOCKS: the
# instructions per frame of a cross-built kaliro_process_frames case,
# counted under qemu-user (callgrind does not run there) by the plug-in
# qemu-instruction-count.c, built here with the machine's C compiler. Two
# runs, of BLOCKS and of twice BLOCKS blocks: the difference of their counts
# over the difference of their frames leaves out loading, activation and
# warm-up.
set -euo pipefail
usage="usage: qemu-instructions.sh PROCESS_FRAMES RATE BLOCK F64 AUTOMATE BLOCKS"
program=${1:?$usage} rate=${2:?$usage} block=${3:?$usage} f64=${4:?$usage} automate=${5:?$usage} blocks=${6:?$usage}
emulator=${KALIRO_QEMU:-qemu-aarch64}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC "$(dirname "$0")/qemu-instruction-count.c" -o "$work/count.so"

count() { # <blocks>: instructions executed by the whole run
  "$emulator" -L / -plugin "$work/count.so" "$program" "$rate" "$block" "$f64" "$automate" "$1" 2>&1 >/dev/null |
    sed -n 's/^instructions executed: //p'
}

short=$(count "$blocks")
long=$(count $((2 * blocks)))
frames=$((blocks * block))
echo "rate $rate block $block f64 $f64 automate $automate: $(((long - short + frames / 2) / frames)) instructions per frame" \
  "($short and $long over $blocks and $((2 * blocks)) blocks)"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# qemu-instructions.sh PROCESS_FRAMES RATE BLOCK F64 AUTOMATE BLOCKS: the
# instructions per frame of a cross-built kaliro_process_frames case, counted
# under qemu-user (callgrind does not run there). qemu translates one guest
# instruction at a time (-singlestep) and, without chaining (nochain), logs
# every one it executes (-d exec); the lines are counted. Two runs, of BLOCKS
# and of twice BLOCKS blocks: the difference of their counts over the
# difference of their frames leaves out loading, activation and warm-up.
set -euo pipefail
usage="usage: qemu-instructions.sh PROCESS_FRAMES RATE BLOCK F64 AUTOMATE BLOCKS"
program=${1:?$usage} rate=${2:?$usage} block=${3:?$usage} f64=${4:?$usage} automate=${5:?$usage} blocks=${6:?$usage}
emulator=${KALIRO_QEMU:-qemu-aarch64}

count() { # <blocks>: instructions executed by the whole run
  # The log goes to standard error, the program's own output away.
  "$emulator" -L / -singlestep -d exec,nochain -D /dev/stderr \
    "$program" "$rate" "$block" "$f64" "$automate" "$1" 2>&1 >/dev/null | grep -c '^Trace'
}

short=$(count "$blocks")
long=$(count $((2 * blocks)))
frames=$((blocks * block))
echo "rate $rate block $block f64 $f64 automate $automate: $(( (long - short + frames / 2) / frames )) instructions per frame" \
  "($short and $long instructions over $blocks and $((2 * blocks)) blocks)"

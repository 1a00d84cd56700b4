#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the plug-in, installs the bundle for the
# current user (~/.vst3), shows what a host finds in the installed bundle and
# renders its impulse response as a demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
build=${BUILD_DIR:-build}
vst3_dir=${KALIRO_VST3_DIR:-$HOME/.vst3}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKALIRO_VST3_INSTALL_DIR="$vst3_dir"
cmake --build "$build" -j"$(nproc)"
cmake --install "$build"

bundle="$vst3_dir/KV_KALIROPlate.vst3"
echo
echo "Installed $bundle"
"$build/tools/kaliro-info" "$bundle"

# A short demo through the installed bundle: the impulse response and its plot.
mkdir -p "$build/demo"
"$build/tools/kaliro-render" --bundle "$bundle" --force \
  --ir "$build/demo/plate-ir.wav" --plot "$build/demo/plate-ir.png"

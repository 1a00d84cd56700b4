#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# windows-installer.sh STAGE OUT_FILE: makes the Windows installer with
# Debian's NSIS (makensis, packaging/windows/installer.nsi) from STAGE, the
# Windows release archive's folder (KV_KALIROPlate.vst3, VST3 Presets/,
# README.md, LICENSE), and prints its path. The installer lists every file
# by name, in sorted order, for the uninstaller to remove exactly those;
# files keep the dates they have in STAGE.
set -euo pipefail
cd "$(dirname "$0")/.."
stage=$(realpath "${1:?usage: windows-installer.sh STAGE OUT_FILE}")
out=${2:?usage: windows-installer.sh STAGE OUT_FILE}
version=$(sed -n 's/^project(KaliroPlate VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
presets="VST3 Presets/ORVELA Soft/kv KALIRO Plate"
for part in KV_KALIROPlate.vst3 "$presets" README.md LICENSE; do
  [ -e "$stage/$part" ] || { echo "windows-installer.sh: $stage has no $part" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kaliro-installer.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A path in an NSIS string: backslashes, and $ doubled (it starts a variable).
nsis_path() { sed -e 's|/|\\|g' -e 's/\$/$$/g' <<<"$1"; }
files_of() { (cd "$stage/$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }

# install_macro NAME FOLDER: a macro that installs the files of STAGE's
# FOLDER under its DEST argument, as a tree; remove_macro NAME FOLDER: the
# one that deletes the same files, then the folders deepest first, each
# only if it is empty.
install_macro() {
  local previous="" file dir
  echo "!macro Install$1 DEST"
  while IFS= read -r file; do
    dir=$(dirname "$file")
    if [ "$dir" != "$previous" ]; then
      if [ "$dir" = . ]; then echo '  SetOutPath "${DEST}"'; else echo "  SetOutPath \"\${DEST}\\$(nsis_path "$dir")\""; fi
      previous=$dir
    fi
    echo "  File \"$(sed 's/\$/$$/g' <<<"$stage/$2/$file")\""
  done < <(files_of "$2")
  echo "!macroend"
}
remove_macro() {
  local file dir
  echo "!macro Remove$1 DEST"
  while IFS= read -r file; do
    echo "  Delete \"\${DEST}\\$(nsis_path "$file")\""
  done < <(files_of "$2")
  while IFS= read -r dir; do
    echo "  RMDir \"\${DEST}\\$(nsis_path "$dir")\""
  done < <(cd "$stage/$2" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
  echo '  RMDir "${DEST}"'
  echo "!macroend"
}
{
  install_macro Bundle KV_KALIROPlate.vst3
  remove_macro Bundle KV_KALIROPlate.vst3
  install_macro Presets "$presets"
  remove_macro Presets "$presets"
} > "$work/files.nsh"

# What Programs and Features shows as the size, in KiB.
size_kb=$(find "$stage" -type f -printf '%s\n' | awk '{ total += $1 } END { printf "%d", (total + 1023) / 1024 }')
mkdir -p "$(dirname "$out")"
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DFILES="$work/files.nsh" -DSIZE_KB="$size_kb" \
  -DOUTFILE="$(realpath -m "$out")" packaging/windows/installer.nsi > "$work/makensis.log" ||
  { cat "$work/makensis.log" >&2; exit 1; }
echo "$out"

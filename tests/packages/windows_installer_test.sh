#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer scripts/release.sh made, under Wine in a fresh prefix
# of its own: /S installs the bundle and the factory presets where they
# belong and registers the uninstaller in Programs and Features; kaliro-info
# (the Windows build) finds the installed bundle by itself and loads it; the
# uninstaller's /S removes everything the install made. A second round has
# a plug-in of another maker and the user's own preset beside ours: both
# stay. Wine exits 0 even when a program cannot start, so every step is
# judged by what is on disk and in the registry.
#   windows_installer_test.sh DIST_DIR VERSION KALIRO_INFO_EXE SCRATCH_DIR
set -euo pipefail
dist=$(realpath "$1")
version=$2
info_exe=$(realpath "$3")
scratch=$(realpath -m "$4")
setup=$dist/kv-kaliro-plate-$version-windows-x86_64-setup.exe
archive=$dist/kv-kaliro-plate-$version-windows-x86_64.zip

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -f "$setup" ] || fail "no installer $setup"
[ -f "$archive" ] || fail "no archive $archive (the installer's files are checked against it)"
rm -rf "$scratch"
mkdir -p "$scratch"
# What the installer has to put in place: the Windows archive's bundle and presets.
(cd "$scratch" && unzip -q "$archive" && mv "kv-kaliro-plate-$version-windows-x86_64" archive)

prefix=$scratch/wineprefix
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$prefix WINEDEBUG=-all HOME=$prefix/home TMPDIR=$prefix/tmp
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY VST3_PATH
mkdir -p "$prefix/home" "$prefix/tmp"
trap 'timeout -k 5 30 "$wineserver" -k 2> /dev/null || true' EXIT
run() { # run PROGRAM ARGS...: under Wine, bounded
  timeout -k 10 300 "$wine" "$@" 2>> "$scratch/wine.log" || true
}
settle() { # waits for every program of the prefix to end
  timeout -k 10 120 "$wineserver" -w
}
run wineboot --init
settle

drive_c=$prefix/drive_c
common_vst3="$drive_c/Program Files/Common Files/VST3"
bundle=$common_vst3/KV_KALIROPlate.vst3
program_folder="$drive_c/Program Files/ORVELA Soft/kv KALIRO Plate"
uninstaller="$program_folder/Uninstall kv KALIRO Plate.exe"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KV_KALIROPlate'
# Wine links the user's Documents to a folder of the Linux side.
documents=""
for folder in "$drive_c"/users/*/Documents; do
  [ "$folder" = "$drive_c/users/Public/Documents" ] || documents=$(realpath "$folder")
done
[ -d "$documents" ] || fail "no Documents folder in the prefix"
presets="$documents/VST3 Presets/ORVELA Soft/kv KALIRO Plate"

snapshot() { # everything in Program Files and in the user's Documents
  { (cd "$drive_c" && find "Program Files"); (cd "$documents" && find . | sed 's|^\.|Documents|'); } | sort
}
registry_value() { # NAME: the value in the uninstaller's key as the last query found it
  sed -n "s/^ *$1 *REG_[A-Z_]* *//p" "$scratch/reg.log" | tr -d '\r'
}

install_and_check() {
  run "$setup" /S
  settle
  [ -f "$bundle/Contents/x86_64-win/KV_KALIROPlate.vst3" ] ||
    fail "the installer did not put the bundle in place (is it a 64-bit installer?): $(cat "$scratch/wine.log")"
  diff -r "$scratch/archive/KV_KALIROPlate.vst3" "$bundle" || fail "the installed bundle differs from the archive's"
  diff -r "$scratch/archive/VST3 Presets/ORVELA Soft/kv KALIRO Plate" "$presets" ||
    fail "the installed presets differ from the archive's"
  [ -f "$uninstaller" ] || fail "no uninstaller in $program_folder"
  run reg query "$key" > "$scratch/reg.log"
  [ "$(registry_value DisplayName)" = "kv KALIRO Plate" ] || fail "DisplayName: $(cat "$scratch/reg.log")"
  [ "$(registry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion: $(cat "$scratch/reg.log")"
  [ "$(registry_value Publisher)" = "ORVELA Soft" ] || fail "Publisher: $(cat "$scratch/reg.log")"
  local size
  size=$(registry_value EstimatedSize)
  [ -n "$size" ] && [ $((size)) -gt 1000 ] || fail "EstimatedSize: $(cat "$scratch/reg.log")"
  registry_value QuietUninstallString | grep -qF 'Uninstall kv KALIRO Plate.exe" /S' ||
    fail "QuietUninstallString: $(cat "$scratch/reg.log")"

  # The project's host loads the installed module: kaliro-info looks where
  # Windows hosts look, with no path given.
  run "$info_exe" > "$scratch/info.log"
  tr -d '\r' < "$scratch/info.log" > "$scratch/info.txt"
  head -n1 "$scratch/info.txt" | grep -qF 'C:\Program Files\Common Files\VST3\KV_KALIROPlate.vst3' ||
    fail "kaliro-info did not find the installed bundle: $(cat "$scratch/info.txt" "$scratch/wine.log")"
  grep -q '^  class 0: "kv KALIRO Plate" (Audio Module Class) Fx|Reverb' "$scratch/info.txt" &&
    grep -q '^  8 parameters:' "$scratch/info.txt" || fail "kaliro-info: $(cat "$scratch/info.txt")"
}

uninstall() {
  # The uninstaller copies itself to a temporary folder and runs from
  # there: wait for every program of the prefix to end.
  run "$uninstaller" /S
  settle
  run reg query "$key" > "$scratch/reg.log"
  grep -q DisplayName "$scratch/reg.log" && fail "the uninstaller left its registry key: $(cat "$scratch/reg.log")"
  return 0
}

echo "--- on a fresh machine: install, load, uninstall, nothing left"
before=$(snapshot)
install_and_check
uninstall
diff <(echo "$before") <(snapshot) || fail "left behind (> lines) or removed (< lines) by the round trip"

echo "--- with another plug-in and the user's own preset: both stay"
mkdir -p "$common_vst3/Other.vst3/Contents/x86_64-win"
echo other > "$common_vst3/Other.vst3/Contents/x86_64-win/Other.vst3"
before=$(snapshot)
install_and_check
cp "$presets/Vocal Plate.vstpreset" "$presets/My Plate.vstpreset"
uninstall
[ -f "$presets/My Plate.vstpreset" ] || fail "the uninstaller removed the user's own preset"
mine=Documents/${presets#"$documents/"}
expected=$(printf '%s\n' "$before" "${mine%/*/*}" "${mine%/*}" "$mine" "$mine/My Plate.vstpreset" | sort)
diff <(echo "$expected") <(snapshot) || fail "after the uninstall, beyond the user's preset and its folders"
[ "$(cat "$common_vst3/Other.vst3/Contents/x86_64-win/Other.vst3")" = other ] || fail "the other plug-in changed"
settle
rm -rf "$scratch"
echo "windows installer: all good"

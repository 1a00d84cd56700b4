#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built tree the three ways: as a packager (cmake --install
# with DESTDIR), for everyone and for one user through scripts/install.sh
# (the latter as an unprivileged user when run as root); checks what went
# where, and that scripts/uninstall.sh removes exactly that. Everything
# happens under the build folder.
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
scratch=$build/test-scratch/install
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
chmod 1777 "$scratch/tmp"
export TMPDIR=$scratch/tmp # install.sh stages its files there
bundle=KV_KALIROPlate.vst3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
expect_files() { for file; do [ -f "$file" ] || fail "missing $file"; done; }
expect_gone() { for file; do [ ! -e "$file" ] || fail "still there: $file"; done; }
presets="ORVELA Soft/kv KALIRO Plate"
preset_count=$(find "$build/presets/$presets" -name '*.vstpreset' | wc -l)
[ "$preset_count" -ge 12 ] || fail "the build wrote $preset_count factory presets"
# The LV2 bundle, where the build makes one: every file as the build wrote it.
lv2_bundle=kv-kaliro-plate.lv2
lv2_count=0
[ ! -d "$build/$lv2_bundle" ] || lv2_count=$(find "$build/$lv2_bundle" -type f | wc -l)
[ ! -d "$build/$lv2_bundle" ] || [ "$lv2_count" -ge 20 ] || fail "the build's LV2 bundle has $lv2_count files"
installed_parts() { # PREFIX VST3_DIR PRESET_DIR: what an install puts there
  echo "$1/bin/kaliro-render" "$1/bin/kaliro-info" "$1/share/man/man1/kaliro-render.1" \
    "$1/share/man/man1/kaliro-info.1" "$2/$bundle/Contents/Resources/plug.uidesc" \
    "$2/$bundle/Contents/$(uname -m)-linux/KV_KALIROPlate.so"
}
expect_lv2() { # LV2_DIR
  [ "$lv2_count" -gt 0 ] || return 0
  diff -r "$build/$lv2_bundle" "$1/$lv2_bundle" > /dev/null || fail "the LV2 bundle in $1 differs from the build's"
}
expect_presets() { # PRESET_DIR: every factory preset, as the build wrote it
  local file
  for file in "$build/presets/$presets"/*.vstpreset; do
    cmp -s "$file" "$1/$presets/$(basename "$file")" || fail "preset $(basename "$file") not in $1/$presets"
  done
}

echo "--- a packager: cmake --install --prefix /usr with DESTDIR"
DESTDIR=$scratch/package cmake --install "$build" --prefix /usr > /dev/null
# shellcheck disable=SC2046
expect_files $(installed_parts "$scratch/package/usr" "$scratch/package/usr/lib/vst3")
expect_presets "$scratch/package/usr/share/vst3/presets" # where hosts look, for everyone
expect_lv2 "$scratch/package/usr/lib/lv2"
[ "$(find "$scratch/package" -type f | wc -l)" -eq $((6 + preset_count + lv2_count)) ] ||
  fail "unexpected files: $(find "$scratch/package" -type f)"

echo "--- for everyone, under a DESTDIR, and removed again"
DESTDIR=$scratch/system bash "$source_dir/scripts/install.sh" --system --no-build --build-dir "$build" > "$scratch/system.log"
# shellcheck disable=SC2046
expect_files $(installed_parts "$scratch/system/usr/local" "$scratch/system/usr/local/lib/vst3") \
  "$scratch/system/usr/local/share/kaliro-plate/install-manifest.txt"
expect_presets "$scratch/system/usr/local/share/vst3/presets"
expect_lv2 "$scratch/system/usr/local/lib/lv2"
[ "$lv2_count" -eq 0 ] || grep -qF "  LV2 plug-in    /usr/local/lib/lv2/$lv2_bundle" "$scratch/system.log" ||
  fail "no LV2 line: $(cat "$scratch/system.log")"
grep -qF "  presets        /usr/local/share/vst3/presets/$presets" "$scratch/system.log" || fail "no presets line: $(cat "$scratch/system.log")"
grep -qF "  plug-in        /usr/local/lib/vst3/$bundle" "$scratch/system.log" || fail "install.sh does not say where: $(cat "$scratch/system.log")"
DESTDIR=$scratch/system bash "$source_dir/scripts/uninstall.sh" --system > "$scratch/system-removal.log"
[ -z "$(ls -A "$scratch/system")" ] || fail "left behind: $(find "$scratch/system")"

echo "--- for one user, without root"
home=$scratch/home
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin"
echo keep > "$home/.vst3/Other.vst3/other.so"
echo mine > "$home/.local/bin/mytool"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  # An unprivileged user: nobody. cmake --install writes its list of files
  # into the build folder, which that user may not: it gets that one file.
  chown -R nobody:nogroup "$home"
  touch "$build/install_manifest.txt"
  chown nobody "$build/install_manifest.txt"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${as_user[@]}" env HOME="$home" bash "$source_dir/scripts/install.sh" --no-build --build-dir "$build" > "$scratch/user.log"
# shellcheck disable=SC2046
expect_files $(installed_parts "$home/.local" "$home/.vst3") "$home/.local/share/kaliro-plate/install-manifest.txt"
expect_presets "$home/.vst3/presets"
expect_lv2 "$home/.lv2"
grep -qF "  plug-in        $home/.vst3/$bundle" "$scratch/user.log" || fail "install.sh does not say where: $(cat "$scratch/user.log")"
grep -qF "  tools          $home/.local/bin/kaliro-render" "$scratch/user.log" || fail "no tools line"
if [ "$(id -u)" -eq 0 ]; then
  [ -z "$(find "$home" ! -user nobody)" ] || fail "files not the user's: $(find "$home" ! -user nobody)"
fi
# The installed tools find the installed bundle by themselves.
"${as_user[@]}" env HOME="$home" VST3_PATH= "$home/.local/bin/kaliro-info" > "$scratch/info.log"
grep -qF "$home/.vst3/$bundle/Contents/" "$scratch/info.log" || fail "kaliro-info: $(cat "$scratch/info.log")"
"${as_user[@]}" env HOME="$home" "$home/.local/bin/kaliro-render" --version | grep -q '^kaliro-render ' || fail "kaliro-render --version"

# A file changed after the install stays; the rest of the install goes,
# and so do the folders it made; what was there before stays, and so do
# the user's own presets saved since, with their folder.
echo "a note of mine" >> "$home/.local/share/man/man1/kaliro-info.1"
"${as_user[@]}" cp "$build/presets/$presets/Vocal Plate.vstpreset" "$home/.vst3/presets/$presets/My Vocal.vstpreset"
"${as_user[@]}" env HOME="$home" bash "$source_dir/scripts/uninstall.sh" > "$scratch/user-removal.log" 2>&1
grep -qF "kept $home/.local/share/man/man1/kaliro-info.1: it changed after the install" "$scratch/user-removal.log" ||
  fail "uninstall.sh: $(cat "$scratch/user-removal.log")"
expect_gone "$home/.vst3/$bundle" "$home/.local/bin/kaliro-render" "$home/.local/bin/kaliro-info" \
  "$home/.local/share/man/man1/kaliro-render.1" "$home/.local/share/kaliro-plate" "$home/.lv2"
expect_files "$home/.local/share/man/man1/kaliro-info.1" "$home/.vst3/Other.vst3/other.so" "$home/.local/bin/mytool"
[ "$(cd "$home" && find . | sort | tr '\n' ' ')" = ". ./.local ./.local/bin ./.local/bin/mytool ./.local/share ./.local/share/man ./.local/share/man/man1 ./.local/share/man/man1/kaliro-info.1 ./.vst3 ./.vst3/Other.vst3 ./.vst3/Other.vst3/other.so ./.vst3/presets ./.vst3/presets/ORVELA Soft ./.vst3/presets/ORVELA Soft/kv KALIRO Plate ./.vst3/presets/ORVELA Soft/kv KALIRO Plate/My Vocal.vstpreset " ] ||
  fail "after removal: $(cd "$home" && find . | sort)"

echo "--- for one user under --prefix: the printed removal works as printed, from anywhere"
custom="$scratch/custom place" # a space, to be quoted
mkdir -p "$custom/home"
env HOME="$custom/home" bash "$source_dir/scripts/install.sh" --user --no-build --build-dir "$build" \
  --prefix "$custom/prefix" --vst3-dir "$custom/vst3" --preset-dir "$custom/presets" --lv2-dir "$custom/lv2" \
  > "$scratch/custom.log"
expect_files "$custom/prefix/bin/kaliro-render" "$custom/vst3/$bundle/Contents/Resources/plug.uidesc" \
  "$custom/presets/$presets/Vocal Plate.vstpreset"
expect_lv2 "$custom/lv2"
removal=$(sed -n 's/^Remove it with:  //p' "$scratch/custom.log")
[ -n "$removal" ] || fail "no removal line: $(cat "$scratch/custom.log")"
case $removal in *--user*--prefix*) ;; *) fail "the removal line leaves out the options: $removal" ;; esac
(cd / && env HOME="$custom/home" bash -c "$removal") > "$scratch/custom-removal.log" 2>&1 ||
  fail "the printed removal failed: $removal: $(cat "$scratch/custom-removal.log")"
[ -z "$(find "$custom" -type f)" ] || fail "left behind: $(find "$custom" -type f)"

echo "--- a second removal finds nothing to remove"
if "${as_user[@]}" env HOME="$home" bash "$source_dir/scripts/uninstall.sh" 2> "$scratch/again.log"; then
  fail "a second removal succeeded"
fi
grep -q "no installation found" "$scratch/again.log" || fail "$(cat "$scratch/again.log")"
rm -rf "$scratch"
echo "install and uninstall: all good"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package scripts/release.sh made: its files, control fields and
# copyright file, and lintian's verdict (no error; a warning only when the
# README lists it with its reason). Run as root, it also installs the
# package with dpkg -i, has the installed kaliro-info find the installed
# bundle, removes it with dpkg -r and checks that nothing is left; it leaves
# a machine alone that has the package or any of its files already.
#   debian_package_test.sh SOURCE_DIR DIST_DIR VERSION PRESETS_DIR SCRATCH_DIR
# PRESETS_DIR: a build's factory presets, which the package must hold as they are.
set -euo pipefail
source_dir=$1
dist=$2
version=$3
build_presets=$4/ORVELA\ Soft/kv\ KALIRO\ Plate
scratch=$5
package=kv-kaliro-plate
arch=$(dpkg --print-architecture)
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
chmod 1777 "$scratch/tmp"
export TMPDIR=$scratch/tmp LC_ALL=C # lintian unpacks there

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
debs=("$dist/${package}_$version-"*"_$arch.deb")
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package for $version on $arch in $dist: ${debs[*]}"
deb=${debs[0]}
echo "--- $deb"

echo "--- files, owners and permissions"
dpkg-deb -c "$deb" | awk '{ mode = $1; owner = $2; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print mode, owner, $0 }' > "$scratch/listing"
presets="usr/share/vst3/presets/ORVELA Soft/kv KALIRO Plate"
bundle=usr/lib/vst3/KV_KALIROPlate.vst3
lv2=usr/lib/lv2/kv-kaliro-plate.lv2
{
  echo "-rwxr-xr-x ./usr/bin/kaliro-info"
  echo "-rwxr-xr-x ./usr/bin/kaliro-render"
  echo "-rw-r--r-- ./$bundle/Contents/$(uname -m)-linux/KV_KALIROPlate.so"
  echo "-rw-r--r-- ./$bundle/Contents/Resources/plug.uidesc"
  echo "-rw-r--r-- ./usr/share/doc/$package/changelog.Debian.gz"
  echo "-rw-r--r-- ./usr/share/doc/$package/copyright"
  echo "-rw-r--r-- ./usr/share/man/man1/kaliro-info.1.gz"
  echo "-rw-r--r-- ./usr/share/man/man1/kaliro-render.1.gz"
  for preset in "$build_presets"/*.vstpreset; do echo "-rw-r--r-- ./$presets/$(basename "$preset")"; done
  # The LV2 bundle: its libraries, descriptions, UI description and a preset file per factory preset.
  for file in kv-kaliro-plate.so kv-kaliro-plate-ui.so manifest.ttl kv-kaliro-plate.ttl plug.uidesc; do
    echo "-rw-r--r-- ./$lv2/$file"
  done
  for preset in "$build_presets"/*.vstpreset; do
    name=$(basename "$preset" .vstpreset | tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9]+/-/g; s/^-+|-+$//g')
    echo "-rw-r--r-- ./$lv2/presets/$name.ttl"
  done
} | sort > "$scratch/expected"
grep '^-' "$scratch/listing" | sed 's| root/root | |' | sort > "$scratch/files"
diff "$scratch/expected" "$scratch/files" > "$scratch/files.diff" ||
  fail "the package's files (< expected, > in the package):$(printf '\n%s' "$(cat "$scratch/files.diff")")"
grep -v ' root/root ' "$scratch/listing" && fail "files not owned by root"
grep '^d' "$scratch/listing" | grep -v '^drwxr-xr-x ' && fail "folders not 755"

mkdir -p "$scratch/contents"
dpkg-deb -x "$deb" "$scratch/contents"
for preset in "$build_presets"/*.vstpreset; do
  cmp -s "$preset" "$scratch/contents/$presets/$(basename "$preset")" || fail "preset $(basename "$preset") differs from the build's"
done
for page in kaliro-info kaliro-render; do
  zcat "$scratch/contents/usr/share/man/man1/$page.1.gz" | head -n1 | grep -q '^\.TH ' || fail "$page.1.gz is no manual page"
done
zcat "$scratch/contents/usr/share/doc/$package/changelog.Debian.gz" | head -n1 |
  grep -qF "$package ($(dpkg-deb -f "$deb" Version)) " || fail "changelog.Debian.gz does not start with this version"

echo "--- control fields"
[ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The binaries' libraries, found by dpkg-shlibdeps, and the editor's
# typeface; run-time packages only.
depended=$(sed -e 's/ *([^)]*)//g' -e 's/ *| */\n/g' -e 's/, */\n/g' <<<"$depends")
for needed in libc6 libstdc++6 libcairo2 libsndfile1 libebur128-1 libfontconfig1 fonts-dejavu-core; do
  grep -qxF "$needed" <<<"$depended" || fail "Depends lacks $needed"
done
grep -- '-dev$' <<<"$depended" && fail "Depends names a development package"
[ "$(dpkg-deb -f "$deb" Installed-Size)" -gt 0 ] || fail "no Installed-Size"

echo "--- copyright: machine-readable, every licence named given"
# Each paragraph parses as Debian's control syntax; the first is the
# header, every Files paragraph has Copyright and License, and every licence
# short name is spelled out in a paragraph of its own.
perl -MDpkg::Control::HashCore -e '
  my ($file) = @ARGV;
  open my $in, "<", $file or die "$file: $!\n";
  my (@paragraphs, %named, %given);
  while (1) {
    my $paragraph = Dpkg::Control::HashCore->new;
    last unless $paragraph->parse($in, $file);
    push @paragraphs, $paragraph;
  }
  die "not DEP-5\n" unless ($paragraphs[0]{Format} // "") =~ m{^https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/?$};
  for my $paragraph (@paragraphs[1 .. $#paragraphs]) {
    my ($name, $text) = split /\n/, $paragraph->{License} // "", 2;
    die "a paragraph without License\n" unless defined $name;
    if (defined $paragraph->{Files}) {
      die "Files: $paragraph->{Files} without Copyright\n" unless $paragraph->{Copyright};
      $named{$name} = 1;
    }
    $given{$name} = 1 if defined $text && $text =~ /\S/;
  }
  for my $name (sort keys %named) { die "licence $name not given\n" unless $given{$name} }
  for my $name (sort keys %given) { die "licence $name given but not used\n" unless $named{$name} }
' "$scratch/contents/usr/share/doc/$package/copyright" || fail "copyright file"
grep -q '^License: GPL-3+$' "$scratch/contents/usr/share/doc/$package/copyright" || fail "no GPL-3+ in copyright"
grep -q '^ Bitstream Vera is a trademark of Bitstream, Inc\.$' "$scratch/contents/usr/share/doc/$package/copyright" ||
  fail "the typeface's licence is not in copyright"

echo "--- lintian"
lintian_options=()
[ "$(id -u)" -eq 0 ] && lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb" > "$scratch/lintian.log" 2>&1 || true
cat "$scratch/lintian.log"
grep -q '^E: ' "$scratch/lintian.log" && fail "lintian reports errors"
# Warnings the README lists in its table of lintian's warnings, with reasons.
sed -n '/^| lintian warning |/,/^$/s/^| `\([a-z0-9-]*\)` |.*/\1/p' "$source_dir/README.md" | sort -u > "$scratch/accepted"
[ -s "$scratch/accepted" ] || fail "no table of lintian warnings in the README"
sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' "$scratch/lintian.log" | sort -u > "$scratch/warnings"
unexplained=$(comm -23 "$scratch/warnings" "$scratch/accepted")
[ -z "$unexplained" ] || fail "lintian warnings the README does not explain: $unexplained"

echo "--- installed with dpkg, found, removed"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  echo "debian package: all good"
  exit 0
fi
# One such test at a time on this machine (dpkg locks nothing between runs).
exec 9< /var/lib/dpkg
flock -w 900 9 || fail "another package test held the lock for 15 minutes"
if dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q ' installed$'; then
  echo "skipped: this machine has $package installed, and keeps it"
  echo "debian package: all good"
  exit 0
fi
# Paths the package would create or take over, and what is there now.
sed 's/^[^ ]* [^ ]* \.//; s|/$||' "$scratch/listing" | grep -v '^$' > "$scratch/paths"
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    [ -d "$path" ] && [ ! -L "$path" ] && continue
    echo "skipped: this machine has $path already, which dpkg would take over"
    echo "debian package: all good"
    exit 0
  fi
  echo "$path"
done < "$scratch/paths" > "$scratch/new-paths"

dpkg_run() { # dpkg ARGS...: waits while another dpkg or apt run holds dpkg's lock
  local tries=0
  until dpkg "$@" > "$scratch/dpkg.log" 2>&1; do
    cat "$scratch/dpkg.log"
    grep -q 'lock' "$scratch/dpkg.log" && [ $((tries += 1)) -lt 90 ] || return 1
    sleep 10
  done
  cat "$scratch/dpkg.log"
}
installed=0
remove_package() {
  [ "$installed" -eq 1 ] || return 0
  installed=0
  dpkg_run -r "$package"
}
trap 'remove_package || echo "FAIL: dpkg -r $package failed: remove it by hand" >&2' EXIT

installed=1
dpkg_run -i "$deb" || fail "dpkg -i"
dpkg-query -W -f='${Status}' "$package" | grep -q 'install ok installed' || fail "not installed: $(dpkg-query -W -f='${Status}' "$package")"
while IFS= read -r path; do [ -e "$path" ] || fail "not installed: $path"; done < "$scratch/new-paths"

# kaliro-info finds the bundle where hosts look, with no hint; a bundle
# installed by hand in /usr/local comes first in that search.
mkdir -p "$scratch/home"
expected_bundle=/$bundle
[ -d /usr/local/lib/vst3/KV_KALIROPlate.vst3 ] && expected_bundle=/usr/local/lib/vst3/KV_KALIROPlate.vst3
env -u VST3_PATH HOME="$scratch/home" kaliro-info > "$scratch/info.log" || fail "kaliro-info: $(cat "$scratch/info.log")"
head -n1 "$scratch/info.log" | grep -qxF "$expected_bundle/Contents/$(uname -m)-linux/KV_KALIROPlate.so" ||
  fail "kaliro-info did not find $expected_bundle: $(cat "$scratch/info.log")"
grep -q '^  class 0: "kv KALIRO Plate" (Audio Module Class) Fx|Reverb' "$scratch/info.log" || fail "kaliro-info: $(cat "$scratch/info.log")"
[ "$(command -v kaliro-render)" = /usr/bin/kaliro-render ] || echo "note: kaliro-render on PATH is $(command -v kaliro-render)"
/usr/bin/kaliro-render --version | grep -q "^kaliro-render $version" || fail "kaliro-render --version"
# LV2 hosts find the LV2 bundle where Debian's go.
env LV2_PATH=/usr/lib/lv2 lv2info https://www.orvelasoft.com/plugins/kv-kaliro-plate > "$scratch/lv2info.log" 2>&1 ||
  fail "lv2info: $(cat "$scratch/lv2info.log")"
grep -qE '^\s*Name:\s+kv KALIRO Plate$' "$scratch/lv2info.log" || fail "lv2info: $(cat "$scratch/lv2info.log")"
grep -qF "Binary:            file:///$lv2/kv-kaliro-plate.so" "$scratch/lv2info.log" || fail "lv2info: $(cat "$scratch/lv2info.log")"

remove_package || fail "dpkg -r"
if dpkg-query -W -f='${Status}' "$package" > "$scratch/status" 2> /dev/null; then
  fail "dpkg still knows $package: $(cat "$scratch/status")"
fi
while IFS= read -r path; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "left behind: $path"
done < "$scratch/new-paths"
ls /var/lib/dpkg/info/"$package".* > /dev/null 2>&1 && fail "dpkg's records of $package are left behind"
rm -rf "$scratch"
echo "debian package: all good"

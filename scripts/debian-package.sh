#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# debian-package.sh BUILD_DIR OUT_DIR [ARCH]: makes the Debian package of a
# Linux release build with Debian's own tools and prints its path:
#   OUT_DIR/kv-kaliro-plate_VERSION-REVISION_ARCH.deb
# What the build installs under /usr goes in (the bundle in /usr/lib/vst3,
# the factory presets in /usr/share/vst3/presets, the tools and their manual
# pages, the LV2 bundle in /usr/lib/lv2 when the build makes one), stripped,
# with the copyright and the changelog from packaging/debian. dpkg-shlibdeps
# computes Depends from the binaries, dpkg-gencontrol writes the control
# file. ARCH (a Debian architecture) defaults to the one of the bundle's
# Linux module (x86_64-linux: amd64, aarch64-linux: arm64). Files are dated
# SOURCE_DATE_EPOCH (else the epoch), so that the same build gives the same
# bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: debian-package.sh BUILD_DIR OUT_DIR [ARCH]"
build=${1:?$usage}
out=${2:?$usage}
arch=${3:-}
package=kv-kaliro-plate
epoch=${SOURCE_DATE_EPOCH:-0}
export SOURCE_DATE_EPOCH=$epoch LC_ALL=C TZ=UTC

if [ -z "$arch" ]; then
  platforms=$(cd "$build/KV_KALIROPlate.vst3/Contents" && ls -d ./*-linux 2> /dev/null | sed 's|^\./||')
  case $platforms in
    x86_64-linux) arch=amd64 ;;
    aarch64-linux) arch=arm64 ;;
    *) echo "debian-package.sh: not one Linux module in $build/KV_KALIROPlate.vst3 (found: ${platforms:-none}): give ARCH" >&2; exit 1 ;;
  esac
fi
triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2> /dev/null)
strip="strip"
command -v "$triplet-strip" > /dev/null && strip=$triplet-strip

# The version is the changelog's: a release of another version needs its entry.
version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
upstream=$(sed -n 's/^project(KaliroPlate VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "${version%-*}" != "$upstream" ]; then
  echo "debian-package.sh: packaging/debian/changelog is at $version, the project at $upstream: add an entry" >&2
  exit 1
fi

work=$(realpath -m "$build/debian-package")
root=$work/debian/$package # where debhelper would stage it
rm -rf "$work"
mkdir -p "$work/debian" "$root"
env -u KALIRO_VST3_DIR -u KALIRO_PRESET_DIR -u KALIRO_LV2_DIR DESTDIR="$root" cmake --install "$build" --prefix /usr > /dev/null

# What dh_strip, dh_compress and dh_installdocs would do.
binaries=()
while IFS= read -r -d '' file; do
  cmp -s -n 4 "$file" <(printf '\177ELF') || continue
  binaries+=("$file")
  case $file in
    "$root"/usr/bin/*) "$strip" --remove-section=.comment --remove-section=.note "$file" ;;
    *) "$strip" --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
  esac
done < <(find "$root" -type f -print0 | sort -z)
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +
doc=$root/usr/share/doc/$package
mkdir -p "$doc"
# The typeface's licence is the one file the Windows bundle carries.
awk 'NR > 4 { print ($0 == "" ? " ." : " " $0) }' resource/DejaVu-LICENSE.txt > "$work/typeface-licence"
sed -e '/^@resource\/DejaVu-LICENSE.txt@$/{r '"$work/typeface-licence" -e 'd;}' packaging/debian/copyright > "$doc/copyright"
gzip -9n < packaging/debian/changelog > "$doc/changelog.Debian.gz"

# Files 644, folders and programs 755; a plug-in is loaded, not run: 644.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
find "$root/usr/bin" -type f -exec chmod 755 {} +

# Depends from the binaries' libraries; Built-Using names the source of the
# SDK compiled into them.
mkdir -p "$root/DEBIAN" # how dpkg-shlibdeps tells the package's root
cp packaging/debian/control "$work/debian/control"
cp packaging/debian/changelog "$work/debian/changelog"
(cd "$work" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -Tdebian/substvars "${binaries[@]}" 2> shlibdeps.log) ||
  { cat "$work/shlibdeps.log" >&2; exit 1; }
sdk_source=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' juce-modules-source-data)
echo "kaliro:Built-Using=$sdk_source" >> "$work/debian/substvars"
(cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
(cd "$work" && DEB_HOST_ARCH=$arch dpkg-gencontrol -p"$package" -Tdebian/substvars -P"debian/$package")
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$epoch" {} +

mkdir -p "$out"
deb=$out/${package}_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
echo "$deb"

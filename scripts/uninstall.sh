#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes what scripts/install.sh installed, and only that: the files it
# listed (unless changed since), then the folders it created, once empty.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'TEXT'
Usage: bash scripts/uninstall.sh [--user | --system] [--prefix DIR]

  --user          the installation for the current user (~/.local, ~/.vst3, ~/.lv2;
                  the default for a normal user)
  --system        the installation for everyone (/usr/local; the default
                  for root)
  --prefix DIR    the installation made with install.sh --prefix DIR
  -h, --help      this text

DESTDIR=/some/root removes an installation made under that folder.
TEXT
}

scope=""
prefix=""
while [ $# -gt 0 ]; do
  case $1 in
    --user) scope=user ;;
    --system) scope=system ;;
    --prefix) prefix=${2:?--prefix needs a folder}; shift ;;
    --prefix=*) prefix=${1#*=} ;;
    -h | --help) usage; exit 0 ;;
    *) echo "uninstall.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

source scripts/installplaces.sh
given_prefix=$prefix
choose_places "$scope" "$prefix" ""
destdir=${DESTDIR:-}
list="$destdir$manifest"
if [ ! -f "$list" ]; then
  hint=""
  other=$([ "$scope" = user ] && echo system || echo user)
  if [ -z "$given_prefix" ] && (choose_places "$other" "" "" && [ -f "$destdir$manifest" ]) 2> /dev/null; then
    hint=" (there is one for --$other)"
  fi
  echo "uninstall.sh: no installation found: $list does not exist$hint" >&2
  exit 1
fi

# Only paths under the folders the install chose are touched, whatever the list says.
mapfile -t roots < <(sed -n 's/^root //p' "$list")
inside_roots() {
  case $1 in /*) ;; *) return 1 ;; esac
  case $1 in *..* | *//*) return 1 ;; esac
  local root
  for root in "${roots[@]}"; do
    case $1 in "$root"/*) return 0 ;; esac
  done
  return 1
}

mapfile -t folders < <(sed -n 's/^folder //p' "$list" | sort -r)
removed=0
kept=0
while read -r kind sum file; do
  [ "$kind" = file ] || continue
  if ! inside_roots "$file"; then
    echo "  skipped $file: outside the install's folders" >&2
    continue
  fi
  [ -e "$destdir$file" ] || [ -L "$destdir$file" ] || continue
  if [ -f "$destdir$file" ] && [ ! -L "$destdir$file" ] &&
    [ "$(sha256sum < "$destdir$file" | cut -d' ' -f1)" = "$sum" ]; then
    rm -f "$destdir$file"
    removed=$((removed + 1))
  else
    echo "  kept $destdir$file: it changed after the install" >&2
    kept=$((kept + 1))
  fi
done < "$list"
rm -f "$list"

# The folders the install created, deepest first, once nothing else is in
# them (rmdir leaves a folder that is not empty).
for folder in "${folders[@]}"; do
  case $folder in /*) ;; *) continue ;; esac
  case $folder in *..*) continue ;; esac
  rmdir "$destdir$folder" 2> /dev/null || true
done

message="Removed kv KALIRO Plate${destdir:+ under $destdir}: $removed files"
[ "$kept" -eq 0 ] || message+=", kept $kept that changed after the install"
echo "$message."

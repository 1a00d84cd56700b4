#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# wine-run.sh [--display] PREFIX PROGRAM [ARGS...]: runs a cross-built
# Windows program headless under Wine in the private prefix PREFIX (made on
# first use). Wine's debugger is switched off so that a crash exits
# non-zero, the run is bounded in time, and a test program passes only when
# it exits 0 and prints GoogleTest's closing result line (a program that
# dies on the way prints none).
# --display: the program opens windows. It gets an X server of its own
# (Xvfb) and a Wine server started for it: a Wine server lingers a few
# seconds after its last program and keeps the display it started with, so
# runs with windows use a prefix of their own and wait for the last one's
# server to end first.
set -uo pipefail
display=0
if [ "${1:-}" = --display ]; then display=1; shift; fi
prefix=$1; shift
wine=/usr/lib/wine/wine64
# Wine's desktop integration (menus, file types, Documents links) goes into
# HOME and its server's socket into TMPDIR: keep both under the prefix.
export WINEPREFIX=$prefix WINEDEBUG=-all HOME=$prefix/home TMPDIR=$prefix/tmp
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$prefix/home" "$prefix/tmp"
if [ "$display" -eq 1 ]; then
  # One run with windows at a time in this prefix; what it starts does not
  # hold the lock.
  exec 8>"$prefix.display.lock"
  flock -w 900 8
  timeout -k 10 60 /usr/lib/wine/wineserver -w 8>&-
  ready=$(mktemp "$prefix/tmp/xvfb.XXXXXX")
  Xvfb -displayfd 1 -screen 0 2560x1600x24 -nolisten tcp -noreset >"$ready" 2>/dev/null 8>&- &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$ready"' EXIT
  for _ in $(seq 100); do
    [ -s "$ready" ] && break
    sleep 0.1
  done
  number=$(head -n1 "$ready")
  if [ -z "$number" ]; then
    echo "wine-run.sh: Xvfb did not start (is Debian's xvfb installed?)"
    exit 1
  fi
  export DISPLAY=":$number"
fi
if [ ! -e "$prefix/.made" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$prefix/.made" ]; then
    timeout -k 10 300 "$wine" wineboot --init >/dev/null 2>&1 8>&-
    if [ "$display" -eq 1 ]; then
      # No window manager runs: Wine is not to wait for one (two seconds
      # for every window that goes away).
      timeout -k 10 60 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 8>&-
    fi
    timeout -k 10 60 /usr/lib/wine/wineserver -w
    touch "$prefix/.made"
  fi
  exec 9>&-
fi

# A program that starts just as the prefix's Wine server, idle a moment,
# is going away loses its connection before it runs ("wine client error");
# that is Wine's, not the program's: start it again.
errors=$(mktemp "$prefix/tmp/stderr.XXXXXX")
for attempt in 1 2 3; do
  output=$(timeout -k 10 "${KALIRO_WINE_TIMEOUT:-540}" "$wine" "$@" 8>&- 2>"$errors")
  status=$?
  grep -q '^wine client error' "$errors" && [ "$status" -ne 0 ] && [ -z "$output" ] || break
  echo "wine-run.sh: the Wine server went away under $1 (attempt $attempt); running it again" >&2
  sleep 1
done
cat "$errors" >&2
rm -f "$errors"
if [ "$display" -eq 1 ]; then
  # The server goes with its display.
  timeout -k 10 60 /usr/lib/wine/wineserver -k 2>/dev/null 8>&-
  timeout -k 10 60 /usr/lib/wine/wineserver -w 8>&-
fi
printf '%s\n' "$output"
[ "$status" -eq 0 ] || exit "$status"
case " $* " in
  *" --gtest_list_tests "*) exit 0 ;;
esac
if grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.' <<<"$output"; then
  exit 0
fi
echo "wine-run.sh: no closing result line from $1: it did not finish"
exit 1

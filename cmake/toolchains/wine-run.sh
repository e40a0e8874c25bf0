#!/usr/bin/env bash
# Runs a Windows program under Wine, in the Wine prefix of the build tree that holds it
# (<build>/wine-prefix, made on first use), headless and quiet, bounded by a timeout:
#   wine-run.sh program.exe [arguments...]
# WINE_RUN_TIMEOUT (seconds, default 300) bounds the program; WINEDEBUG may be set to see why
# something fails (WINEDEBUG=+loaddll,+combase).
set -euo pipefail

program="$1"
shift
bin="$(cd "$(dirname "$program")" && pwd)"
build="$(dirname "$bin")"
export WINEPREFIX="${WINEPREFIX:-$build/wine-prefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

wine=wine64
command -v "$wine" >/dev/null 2>&1 || wine=wine

# One prefix per build tree, made once; concurrent tests wait for whoever makes it.
if [ ! -f "$WINEPREFIX/.sysprops-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.sysprops-ready" ]; then
      timeout 120 "$wine" wineboot -i >/dev/null 2>&1 || { echo "wineboot -i failed in $WINEPREFIX" >&2; exit 1; }
      timeout 60 wineserver -w || true
      touch "$WINEPREFIX/.sysprops-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec timeout --kill-after=10 "${WINE_RUN_TIMEOUT:-300}" "$wine" "$program" "$@"

#!/usr/bin/env bash
# Runs the service's tests on a terminal of their own when one can be made, so that Wine gives
# the service a console and its stop on Ctrl+C shows; where no pseudo-terminal can be made (no
# `script`, or a container without them), runs them as they are and says why, and the test of
# the console event skips, saying so too.
# Usage: with_terminal.sh SCRIPT_PROGRAM|"" PROGRAM...
set -euo pipefail
script_program="$1"
shift
if [ -n "$script_program" ] && probe="$("$script_program" -qfec true /dev/null 2>&1)"; then
  quoted=""
  for word in "$@"; do quoted+=" $(printf '%q' "$word")"; done
  exec "$script_program" -qfec "$quoted" /dev/null
fi
echo "no terminal for the service's console: ${probe:-script(1) is not installed}; the stop on a console event is skipped" >&2
exec "$@"

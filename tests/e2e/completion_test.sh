#!/usr/bin/env bash
# The bash completion of sysprops offers exactly the commands that `sysprops --help` lists, and
# every name it offers for an argument is one that sysprops takes.
# Usage: completion_test.sh COMPLETION_FILE SYSPROPS
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
sysprops="$2"

complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _sysprops
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
failures=0
expect() {
  local what="$1" got="$2" wanted="$3"
  if [ "$got" != "$wanted" ]; then
    printf '%s\n  offered: %s\n  wanted:  %s\n' "$what" "$(echo $got)" "$(echo $wanted)" >&2
    failures=$((failures + 1))
  fi
}

listed="$(COLUMNS=200 "$sysprops" --help | awk '/^Commands:/ { inside = 1; next }
                                                 inside && /^$/ { exit }
                                                 inside && /^  [a-z]/ { print $1 }' | sort)"
[ -n "$listed" ] || { echo "sysprops --help lists no commands" >&2; exit 1; }
expect "the first word" "$(complete_words sysprops '')" "$listed"
expect "the first word after an option" "$(complete_words sysprops --json '')" "$listed"
expect "help's topic" "$(complete_words sysprops help '')" "$listed"
expect "options after the command" "$(complete_words sysprops get-version --a)" "--async"
expect "nothing after '--' is an option" "$(complete_words sysprops set-key -- --)" ""

# Every offered argument reads: with no service to reach, a word that reads fails the call
# (exit 1); one that does not is refused as a usage error (exit 2).
export ZV_RPC_RUNTIME_DIR="$(mktemp -d)"
trap 'rm -rf "$ZV_RPC_RUNTIME_DIR"' EXIT
check_offered() {
  local position="$1"; shift  # the command's number of arguments; the rest are 0
  local word arguments status
  for word in $(complete_words "$@" ''); do
    arguments=("${@:2}" "$word")
    while [ ${#arguments[@]} -le "$position" ]; do arguments+=(0); done
    status=0
    "$sysprops" "${arguments[@]}" >/dev/null 2>&1 || status=$?
    expect "sysprops ${arguments[*]}" "exit $status" "exit 1"
  done
}
check_offered 1 sysprops set-launched
check_offered 5 sysprops send-package-catalog-event
check_offered 5 sysprops send-package-catalog-event installed

[ "$failures" -eq 0 ] || exit 1
echo "the completion offers what sysprops takes"

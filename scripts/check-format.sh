#!/usr/bin/env bash
# Checks that every C++ source of the tree is as .clang-format lays it out; with --fix, lays
# them out so. One clang-format version, so that the check means the same on every machine.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null || { echo "$format is missing: ./scripts/install-deps.sh installs it" >&2; exit 1; }
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${sources[@]}"
else
  "$format" --dry-run --Werror "${sources[@]}"
  echo "${#sources[@]} sources as .clang-format lays them out"
fi

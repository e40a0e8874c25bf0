#!/usr/bin/env bash
# Builds and runs every test: a release build with g++, AddressSanitizer and
# UndefinedBehaviorSanitizer with clang, ThreadSanitizer with g++, and the SDK as it is
# installed and packaged. Arguments name the stages to run (presets, or "package").
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(release asan tsan package)
wants() { [[ " ${stages[*]} " == *" $1 "* ]]; }
presets=()
for stage in "${stages[@]}"; do
  [ "$stage" = package ] || presets+=("$stage")
done
jobs=$(nproc)

for preset in "${presets[@]}"; do
  echo "=== ${preset}: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== ${preset}: test"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --preset "$preset" -j "$jobs"
done

# The SDK as its users get it: installed, packaged, built against and run (about a minute).
if wants package; then
  echo "=== package: install, example, Debian packages, subdirectory build"
  ./scripts/test-package.sh
fi

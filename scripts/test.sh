#!/usr/bin/env bash
# Builds and runs every test: a release build with g++, AddressSanitizer and
# UndefinedBehaviorSanitizer with clang, ThreadSanitizer with g++, the benchmarks' own build
# (no test hooks) running each benchmark once, the SDK as it is installed and packaged, and the
# Windows DLLs cross-built with mingw-w64 and tested under Wine. Arguments name the stages to
# run (presets, "bench", "package" or "windows").
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(release asan tsan bench package windows)
wants() { [[ " ${stages[*]} " == *" $1 "* ]]; }
presets=()
for stage in "${stages[@]}"; do
  [ "$stage" = package ] || [ "$stage" = windows ] || [ "$stage" = bench ] || presets+=("$stage")
done
if wants windows; then ./scripts/install-deps.sh windows; else ./scripts/install-deps.sh; fi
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

# The build that the benchmarks measure: no tests, no test hooks; each benchmark runs once and
# its runtime must export no test function (about half a minute after the build).
if wants bench; then
  echo "=== bench: build"
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j "$jobs" --target in_process_bench e2e_bench
  echo "=== bench: smoke"
  ctest --preset bench -j "$jobs"
fi

# The SDK as its users get it: installed, packaged, built against and run (about a minute).
if wants package; then
  echo "=== package: install, example, Debian packages, subdirectory build"
  ./scripts/test-package.sh
fi

# The Windows stage: Windows DLLs and executables from the same sources, checked and run under
# Wine in a prefix of the build tree's own (build/windows/wine-prefix).
if wants windows; then
  echo "=== windows: build"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  echo "=== windows: test"
  ctest --preset windows -j "$jobs"
fi

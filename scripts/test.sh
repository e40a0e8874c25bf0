#!/usr/bin/env bash
# Checks that the sources are laid out as .clang-format says, then builds and runs every test:
# a release build with g++, AddressSanitizer and UndefinedBehaviorSanitizer with clang,
# ThreadSanitizer with g++, the benchmarks' own build (no test hooks) running each benchmark once,
# the SDK as it is installed and packaged, and the Windows DLLs cross-built with mingw-w64 and
# tested under Wine. Arguments name the stages to run ("format", presets, "bench", "package" or
# "windows"). Every stage runs, even after one failed; the last lines say how each went and how
# long it took, and the exit status is 1 if any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(format release asan tsan bench package windows)
wants() { [[ " ${stages[*]} " == *" $1 "* ]]; }
step "installing what the stages need, when anything is missing"
if wants windows; then ./scripts/install-deps.sh windows; else ./scripts/install-deps.sh; fi
jobs=$(nproc)

preset_stage() {
  local preset="$1"
  step "$preset: configuring and building"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  step "$preset: testing"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --preset "$preset" -j "$jobs"
}

# The build that the benchmarks measure: no tests, no test hooks; each benchmark runs once and
# its runtime must export no test function (about half a minute after the build).
bench_stage() {
  step "bench: configuring and building"
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j "$jobs" --target in_process_bench e2e_bench
  step "bench: each benchmark once"
  ctest --preset bench -j "$jobs"
}

# The Windows stage: Windows DLLs and executables from the same sources, checked and run under
# Wine in a prefix of the build tree's own (build/windows/wine-prefix).
windows_stage() {
  step "windows: configuring and building"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  step "windows: testing under Wine"
  ctest --preset windows -j "$jobs"
}

for stage in "${stages[@]}"; do
  case "$stage" in
    format) run_stage format ./scripts/check-format.sh ;;
    bench) run_stage bench bench_stage ;;
    # The SDK as its users get it: installed, packaged, built against and run.
    package) run_stage package ./scripts/test-package.sh ;;
    windows) run_stage windows windows_stage ;;
    *) run_stage "$stage" preset_stage "$stage" ;;
  esac
done
stage_summary

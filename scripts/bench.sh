#!/usr/bin/env bash
# Builds the benchmarks in the bench preset (release, no tests and so no test hooks) and runs
# every benchmark binary in full; results go to build/bench/results/ as console text and JSON.
# Arguments go to each binary (for instance --benchmark_filter=IsCopied).
#   scripts/bench.sh --windows [--calls N]   the Windows call under Wine instead (bench/windows):
#   the windows preset's pipe_bench.exe, IsCopied through the component and sysprops-service.exe
#   beside a bare kept-pipe floor; its output goes to build/bench/results/pipe_bench.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

if [ "${1:-}" = --windows ]; then
  shift
  step "installing what the Windows build needs, when anything is missing"
  ./scripts/install-deps.sh windows
  step "configuring and building pipe_bench in the windows preset (build/windows)"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" --target pipe_bench
  results=build/bench/results
  mkdir -p "$results"
  [ $# -gt 0 ] || set -- --calls 5000
  step "=== pipe_bench under Wine"
  WINE_RUN_TIMEOUT=1800 cmake/toolchains/wine-run.sh build/windows/bin/pipe_bench.exe "$@" | tr -d '\r' |
    tee "$results/pipe_bench.txt"
  step "done: results in $results"
  exit 0
fi

step "installing what the build needs, when anything is missing"
./scripts/install-deps.sh
step "configuring and building the bench preset (build/bench)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"

results=build/bench/results
mkdir -p "$results"
echo "cores: $(nproc)" | tee "$results/machine.txt"
for binary in build/bench/bin/*_bench; do
  name=$(basename "$binary")
  step "=== $name"
  "$binary" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" | tee "$results/$name.txt"
done
step "done: results in $results"

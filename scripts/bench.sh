#!/usr/bin/env bash
# Builds the benchmarks in the bench preset (release, no tests and so no test hooks) and runs
# every benchmark binary in full; results go to build/bench/results/ as console text and JSON.
# Arguments go to each binary (for instance --benchmark_filter=IsCopied).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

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

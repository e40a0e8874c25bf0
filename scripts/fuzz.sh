#!/usr/bin/env bash
# Runs one fuzz target for a while: scripts/fuzz.sh TARGET SECONDS [PROCESSES]
# TARGET is json, responses, arguments, frames or profile. The asan build is made first when
# it is missing. What the run learns is kept in build/asan/fuzz/corpus/TARGET and grows from
# run to run; crashes land in build/asan/fuzz/found/. Prints libFuzzer's totals at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

target=${1:?usage: scripts/fuzz.sh TARGET SECONDS [PROCESSES]}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS [PROCESSES]}
processes=${3:-1}
binary=build/asan/bin/${target}_fuzzer
dictionary=fuzz/dictionaries/json.dict
[ "$target" = frames ] && dictionary=fuzz/dictionaries/frames.dict

if [ ! -x "$binary" ]; then
  step "building ${target}_fuzzer in the asan preset (build/asan)"
  cmake --preset asan >/dev/null
  cmake --build --preset asan --target "${target}_fuzzer"
fi
corpus=build/asan/fuzz/corpus/$target
mkdir -p "$corpus" build/asan/fuzz/found
# The service's targets save profiles: a memory-backed folder keeps that fast.
[ -d /dev/shm ] && export TMPDIR=/dev/shm

step "fuzzing $target for $seconds s in $processes process(es); corpus $corpus"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$binary" -fork="$processes" -max_total_time="$seconds" -max_len=4096 -timeout=20 \
    -dict="$dictionary" -print_final_stats=1 \
    -artifact_prefix="build/asan/fuzz/found/${target}-" \
    "$corpus" "fuzz/corpus/${target}_fuzzer"

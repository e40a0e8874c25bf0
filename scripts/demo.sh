#!/usr/bin/env bash
# The main job: builds the chain, starts the simulated system service on a private endpoint
# folder with a copy of the sample device profile, and runs every operation through the
# command-line client, which loads the component by class name as an application does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

step "installing what the build needs, when anything is missing"
./scripts/install-deps.sh
step "configuring the release preset (build/release)"
cmake --preset release >/dev/null
step "building the two programs, the component, the RPC client, the JSON library, the manual pages and the completion"
cmake --build --preset release -j "$(nproc)" --target sysprops sysprops-service SystemPropertiesNativeSDK \
  ZVRpcClient_Native windows_data_json sysprops_manual sysprops_service_manual_page sysprops_completion >/dev/null

step "running every operation through build/release/bin/sysprops"
source scripts/lib/service-tour.sh
bin="$PWD/build/release/bin"
work="$(mktemp -d)"
trap 'stop_service; rm -rf "$work"' EXIT

export ZV_RPC_RUNTIME_DIR="$work/run"
profile="$work/device.json"
cp "$bin/profiles/sample-device.json" "$profile"

start_service() {
  : >"$work/service.log"
  "$bin/sysprops-service" --profile "$profile" --runtime-dir "$ZV_RPC_RUNTIME_DIR" >"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$work/service.log" && { echo "# service: $(grep -m1 '^listening on' "$work/service.log")"; return; }
    sleep 0.05
  done
  echo "the service did not start:" >&2
  cat "$work/service.log" >&2
  exit 1
}

client_name=sysprops
run_client() { "$bin/sysprops" "$@"; }
tour_every_operation
step "done"

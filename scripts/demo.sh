#!/usr/bin/env bash
# The main job: builds the chain, starts the simulated system service on a private endpoint
# folder with a copy of the sample device profile, and runs every operation through the
# command-line client, which loads the component by class name as an application does.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target \
  sysprops sysprops-service SystemPropertiesNativeSDK ZVRpcClient_Native windows_data_json >/dev/null

bin="$PWD/build/release/bin"
work="$(mktemp -d)"
service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    service_pid=""
  fi
}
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

show() {
  echo
  printf '$ sysprops'
  printf ' %q' "$@"
  echo
  "$bin/sysprops" "$@" || echo "(exit status $?)"
}

start_service
show --version
show status
show --async status
show is-package-installed Contoso.Notes_8wekyb3d8bbwe
show --async is-package-installed Unknown.App_0000000000000
show is-key-skipped OobeWelcomePage
show set-key DemoKey
show --async set-key "Key with \"quotes\" and \\ backslash"
show launch
show launch-using-parameter -- --welcome
show set-launched false
show --async set-launched true
show send-package-catalog-event installed launch Contoso.Notes_8wekyb3d8bbwe /apps/notes -- --first-run
show --async send-package-catalog-event installed launch Contoso.Notes_8wekyb3d8bbwe /apps/notes -- --first-run
show send-package-catalog-event installing none Unknown.App_0000000000000 "" ""
show get-version --json
show --json set-key

echo
echo "# stopping the service: every query would fail alike, so status says it once"
stop_service
show status

echo
echo "# starting it again: the state it saved survives"
start_service
show status
show --json status

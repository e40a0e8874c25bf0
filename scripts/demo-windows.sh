#!/usr/bin/env bash
# The chain on Windows, under Wine: cross-builds the DLLs, sysprops.exe and sysprops-service.exe,
# starts the service on a private pipe with a copy of the sample device profile, runs every
# operation through sysprops.exe, and stops the service. sysprops.exe activates the component and
# the RPC client through its own manifest, as an unpackaged application does: no registry key
# names them. Only the Windows.Data.Json classes, which Windows serves itself and Wine lacks, are
# registered in the build tree's Wine prefix (build/windows/wine-prefix), a route for the lab.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

step "installing mingw-w64 and Wine, when anything is missing"
./scripts/install-deps.sh windows
step "configuring the windows preset (build/windows)"
cmake --preset windows >/dev/null
step "cross-building sysprops.exe, sysprops-service.exe and the DLLs"
cmake --build --preset windows -j "$(nproc)" --target \
  sysprops sysprops-service SystemPropertiesNativeSDK ZVRpcClient_Native windows_data_json >/dev/null

bin="$PWD/build/windows/bin"
run="$PWD/cmake/toolchains/wine-run.sh"
export WINEPREFIX="$PWD/build/windows/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=wine64
command -v "$wine" >/dev/null 2>&1 || wine=wine
# Windows paths of this machine's files: Wine's Z: drive is /.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

source scripts/lib/service-tour.sh
work="$(mktemp -d)"
# Wine gives a headless process no console, so there is no Ctrl+Break to send: stop_service ends
# the service as TerminateProcess ends it (each change is saved when it is made).
trap 'stop_service; rm -rf "$work"' EXIT

# Makes the prefix on first use (about 10 s), then registers the JSON classes for their DLL.
step "making the Wine prefix on first use, and registering the JSON classes"
WINE_RUN_TIMEOUT=60 "$run" "$bin/sysprops.exe" --version >/dev/null
key='HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId'
# ActivationType 0: in-process; Threading 0: both apartments.
register() {
  local class="$1" dll
  dll="$(windows_path "$bin/$2")"
  timeout 60 "$wine" reg add "$key\\$class" /v DllPath /t REG_SZ /d "$dll" /f >/dev/null
  timeout 60 "$wine" reg add "$key\\$class" /v ActivationType /t REG_DWORD /d 0 /f >/dev/null
  timeout 60 "$wine" reg add "$key\\$class" /v Threading /t REG_DWORD /d 0 /f >/dev/null
  echo "# registered $class (for Wine only): $dll"
}
for class in JsonObject JsonValue JsonArray; do register "Windows.Data.Json.$class" Windows.Data.Json.dll; done
# Keys that older versions of this demo wrote for the component's classes go, so that only the
# manifest names them.
component=Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK
for class in "$component.SystemPropertiesHelperNative" "$component.GetSubscriptionsResponseEx" \
             "$component.SystemPropertiesServiceNativeErrorsEx" ZVRpcClient_Native.RpcClient; do
  timeout 60 "$wine" reg delete "$key\\$class" /f >/dev/null 2>&1 || true
done
echo "# sysprops.exe's manifest names the component and the RPC client:"
grep -o '<activatableClass name="[^"]*"' build/windows/cli/sysprops.exe.manifest | sed 's/.*name="\(.*\)"/#   \1/'

# A pipe of this demo's own: \\.\pipe\<prefix>ZVSysInfoRpcEndpoint. Wine hands the variable on.
export ZV_RPC_PIPE_PREFIX="sysprops-demo-$$."
# The client trusts a pipe by its owner. Wine makes every object's owner this SID, which is no
# process's user (on Windows the service's pipe is LocalSystem's, which the client trusts).
export ZV_RPC_SERVICE_SID="S-1-5-21-0-0-0-513"
profile="$work/device.json"
cp "$bin/profiles/sample-device.json" "$profile"

start_service() {
  : >"$work/service.out"
  WINE_RUN_TIMEOUT=600 "$run" "$bin/sysprops-service.exe" --profile "$(windows_path "$profile")" \
    --pipe-prefix "$ZV_RPC_PIPE_PREFIX" >"$work/service.out" 2>"$work/service.log" &
  service_pid=$!
  for _ in $(seq 200); do
    grep -q "listening on" "$work/service.out" && { echo "# service: $(tr -d '\r' <"$work/service.out" | grep -m1 '^listening on')"; return; }
    sleep 0.05
  done
  echo "the service did not start:" >&2
  cat "$work/service.out" "$work/service.log" >&2
  exit 1
}

step "running every operation through sysprops.exe under Wine"
client_name=sysprops.exe
run_client() { WINE_RUN_TIMEOUT=60 "$run" "$bin/sysprops.exe" "$@" 2>&1 | tr -d '\r'; }
tour_every_operation
step "done"

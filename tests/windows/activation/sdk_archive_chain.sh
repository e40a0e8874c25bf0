#!/usr/bin/env bash
# The unpacked Windows SDK archive as its README has it run under Wine: bin\sysprops-service.exe
# with profiles\sample-device.json, and bin\sysprops.exe, which activates the component and the
# RPC client beside it through its own manifest, calling every query. No registry key names their
# classes; the JSON classes, which Windows serves itself, are the prefix's lab keys.
#   sdk_archive_chain.sh <unpacked archive> <wine-run.sh> <folder of the build's Windows.Data.Json.dll>
set -euo pipefail
root="$1" run="$2" json_folder="$3"
fail() { echo "sdk_archive_chain: $*" >&2; exit 1; }
[ -x "$root/bin/sysprops.exe" ] || fail "no unpacked archive at $root (the windows_sdk_archive test makes it)"

# The build tree's prefix, where the other tests register the JSON classes for the build's own DLL:
# the same keys, written the same way, so that no test sees them change.
export WINEPREFIX="${WINEPREFIX:-$(dirname "$json_folder")/wine-prefix}" WINEDEBUG=-all
wine=wine64
command -v "$wine" >/dev/null 2>&1 || wine=wine
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
WINE_RUN_TIMEOUT=60 "$run" "$root/bin/sysprops.exe" --version >/dev/null
key='HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId'
for class in JsonObject JsonValue JsonArray; do
  dll="$(windows_path "$json_folder/Windows.Data.Json.dll")"
  timeout 60 "$wine" reg add "$key\\Windows.Data.Json.$class" /v DllPath /t REG_SZ /d "$dll" /f >/dev/null
  timeout 60 "$wine" reg add "$key\\Windows.Data.Json.$class" /v ActivationType /t REG_DWORD /d 0 /f >/dev/null
  timeout 60 "$wine" reg add "$key\\Windows.Data.Json.$class" /v Threading /t REG_DWORD /d 0 /f >/dev/null
done
for class in Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.SystemPropertiesHelperNative ZVRpcClient_Native.RpcClient; do
  if timeout 60 "$wine" reg query "$key\\$class" >/dev/null 2>&1; then fail "a registry key names $class"; fi
done

work="$(mktemp -d)"
service_pid=""
trap '[ -z "$service_pid" ] || { kill -TERM "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; }; rm -rf "$work"' EXIT
cp "$root/profiles/sample-device.json" "$work/device.json"
export ZV_RPC_PIPE_PREFIX="sdk-archive-$$." ZV_RPC_SERVICE_SID="S-1-5-21-0-0-0-513"  # Wine's owner of every object
WINE_RUN_TIMEOUT=120 "$run" "$root/bin/sysprops-service.exe" --profile "$(windows_path "$work/device.json")" \
  --pipe-prefix "$ZV_RPC_PIPE_PREFIX" >"$work/service.out" 2>"$work/service.log" &
service_pid=$!
for _ in $(seq 600); do
  grep -q "listening on" "$work/service.out" && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.05
done
grep -q "listening on" "$work/service.out" || fail "the archive's service did not start: $(cat "$work/service.out" "$work/service.log")"

status="$(WINE_RUN_TIMEOUT=60 "$run" "$root/bin/sysprops.exe" status 2>&1 | tr -d '\r')" \
  || fail "sysprops.exe status failed: $status"
echo "$status"
for row in "Windows lockdown mode  1 (Enabled)" "Registration state     2 (Registered)" \
           "Service version        10.0.22631.2861" "Has been in S mode     true"; do
  grep -qxF "$row" <<<"$status" || fail "no row \"$row\" in the archive's sysprops.exe status"
done
echo "sdk_archive_chain: the unpacked archive's programs answered every query through their manifest"

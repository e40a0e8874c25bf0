#!/usr/bin/env bash
# The SDK as its users get it: a Release build without tests (so without GoogleTest), installed
# into a temporary prefix and checked there; the example built against that prefix with
# find_package and with pkg-config, run against the installed service; the Debian packages
# installed with dpkg into a throwaway root and run from it; and the SDK built as a
# subdirectory of another project.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
build="$source_dir/build/package"
work="$(mktemp -d)"
source scripts/lib/service-tour.sh
trap 'stop_service; rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
jobs=$(nproc)

echo "--- Release build, tests off, GoogleTest unavailable"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >/dev/null
cmake --build "$build" -j "$jobs"

echo "--- install"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
modules="$prefix/lib/SystemPropertiesNativeSDK"
runtime="$modules/libwinrt_runtime.so.1"
[ -f "$modules/SystemPropertiesNativeSDK.classes" ] && [ -f "$modules/ZVRpcClient_Native.classes" ] \
  || fail "registration files missing in $modules"
readelf -d "$runtime" | grep -q 'SONAME.*\[libwinrt_runtime\.so\.1\]' || fail "$runtime has no SONAME libwinrt_runtime.so.1"
# The test hooks (fault points, live counts) exist only in builds with the tests.
if nm -D --defined-only "$runtime" | grep -w 'PlatformTest_[A-Za-z]*'; then
  fail "the installed runtime exports the test functions above"
fi
# The components that applications load by name export their two functions and nothing else.
for module in "$modules"/Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.so "$modules"/Windows.Data.Json.so \
              "$modules"/ZVRpcClient_Native.so; do
  cmake -DLIBRARY="$module" -DEXPECTED=DllGetActivationFactory,DllCanUnloadNow -DEXACT=ON \
    -P cmake/CheckExports.cmake >/dev/null || fail "$module exports more than its two functions"
done
for program in "$prefix"/bin/* "$modules"/*.so*; do
  if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -q "$source_dir"; then
    fail "$program keeps a path of the build tree"
  fi
done

start_service() {  # start_service BIN_FOLDER PROFILE
  "$1/sysprops-service" --profile "$2" --runtime-dir "$ZV_RPC_RUNTIME_DIR" >"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$work/service.log" && return
    sleep 0.05
  done
  cat "$work/service.log" >&2
  fail "the service in $1 did not start"
}
export ZV_RPC_RUNTIME_DIR="$work/run"

echo "--- the example, built with find_package against the prefix, run against the installed service"
cmake -S examples -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$work/example" >/dev/null
cp "$prefix/share/SystemPropertiesNativeSDK/profiles/sample-device.json" "$work/device.json"
start_service "$prefix/bin" "$work/device.json"
"$work/example/system_properties_example" | tee "$work/example.out"
grep -q "^Service version: 10\." "$work/example.out" || fail "the example did not print the service's version"
grep -q "SendPackageCatalogEvent failed: HRESULT 0x80004005, PackageNotInstalledError" "$work/example.out" \
  || fail "the example did not print the failure's HRESULT and message"

echo "--- the example, built with pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
pkg-config --cflags --libs SystemPropertiesNativeSDK
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 -O1 examples/system_properties_example.cpp -o "$work/example-pkg-config" \
  $(pkg-config --cflags --libs SystemPropertiesNativeSDK)
"$work/example-pkg-config" | grep -q "PackageNotInstalledError" || fail "the pkg-config build of the example did not run"
stop_service

echo "--- Debian packages, installed with dpkg into a throwaway root"
(cd "$build" && cpack -G DEB -B "$work/debs" >/dev/null)
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
# The root knows of the host's installed packages that ours depend on, and of nothing else, so
# that dpkg checks the packages' dependencies against this system.
mapfile -t dependencies < <(for deb in "$work/debs"/*.deb; do dpkg-deb -f "$deb" Depends; done |
                            tr ',' '\n' | sed -E 's/^ *([^ ]+).*/\1/' | sort -u)
dpkg-query -s "${dependencies[@]}" >"$root/var/lib/dpkg/status"
for package in $(dpkg-query -W -f='${binary:Package} ' "${dependencies[@]}"); do
  : >"$root/var/lib/dpkg/info/$package.list"
done
dpkg --root="$root" --force-not-root --log=/dev/null -i "$work/debs"/*.deb >"$work/dpkg.log" 2>&1 \
  || { cat "$work/dpkg.log" >&2; fail "dpkg did not install the packages"; }
dpkg --root="$root" -l 'systempropertiesnativesdk*' | grep '^ii'
cp "$root/usr/share/SystemPropertiesNativeSDK/profiles/sample-device.json" "$work/packaged-device.json"
start_service "$root/usr/bin" "$work/packaged-device.json"
"$root/usr/bin/sysprops" status | tee "$work/status.out"
grep -q "^Service version" "$work/status.out" || fail "sysprops status from the packages did not answer"
stop_service

echo "--- the SDK as a subdirectory of another project"
# Paths of the top-level project would point into the parent's trees.
if grep -rn --include=CMakeLists.txt --include='*.cmake' -E 'CMAKE_(SOURCE|BINARY)_DIR' \
     CMakeLists.txt cmake platform comkit SystemPropertiesNativeSDK rpcclient service tools tests; then
  fail "the lines above use the top-level project's folders; use PROJECT_SOURCE_DIR or PROJECT_BINARY_DIR"
fi
cmake -S tests/package/subproject -B "$work/parent" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDK_SOURCE_DIR="$source_dir" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >/dev/null
# Compiling the application's one source proves the exported names and their include folders;
# the libraries themselves were built above.
object=$(ninja -C "$work/parent" -t targets all | grep -o '^[^:]*parent_application[^:]*\.o')
ninja -C "$work/parent" "$object" >/dev/null
echo "package: every check passed"

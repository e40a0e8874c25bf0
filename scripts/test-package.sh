#!/usr/bin/env bash
# The SDK as its users get it: README's "Using the SDK from C++" block run as it is written (a
# plain Release build installed into $HOME/sdk, the example built with find_package and with
# pkg-config and run against the installed service), the installed prefix checked; the Debian
# packages built from the `package` preset, checked by lintian and systemd-analyze, installed
# with dpkg into a throwaway root (socket unit enabled) and asked, by an ordinary user with no
# setting, through the packaged socket and service; and the SDK built as a subdirectory of
# another project.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh package
source_dir="$PWD"
source scripts/lib/stages.sh
work="$(mktemp -d)"
chmod 0755 "$work"  # the throwaway root's files are run by other users too
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# --- README's block, as written, with a home of its own
readme_block() {  # the shell block of the README section named $1
  awk -v section="## $1" '$0 == section { inside_section = 1; next }
       inside_section && /^## / { exit }
       inside_section && /^```sh$/ { inside = 1; next }
       inside && /^```$/ { exit }
       inside { print }' README.md
}
block="$(readme_block "Using the SDK from C++")"
[ -n "$block" ] || fail "no shell block in README's section on using the SDK"
home="$work/home"
mkdir -p "$home"
step "README's SDK block: a plain Release build, installed into \$HOME/sdk, the example built and run against the installed service"
HOME="$home" timeout 900 bash -euo pipefail -c "$block" >"$work/readme.out" 2>&1 \
  || { cat "$work/readme.out" >&2; fail "README's SDK block failed"; }
for expected in "Service version: 10." "SendPackageCatalogEvent failed: HRESULT 0x80004005, PackageNotInstalledError"; do
  [ "$(grep -cF -- "$expected" "$work/readme.out")" -eq 2 ] \
    || { cat "$work/readme.out" >&2; fail "the two builds of the example did not both print: $expected"; }
done

step "the installed prefix: registration files, SONAME, exports, no test hooks, no build-tree paths"
prefix="$home/sdk"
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
# The stand-in's windows.h and the like reach a consumer only through the module that names them.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
if pkg-config --cflags SystemPropertiesNativeSDK | grep -q '/platform'; then
  fail "SystemPropertiesNativeSDK.pc puts the platform's headers on the include path"
fi
pkg-config --cflags SystemPropertiesNativeSDK-platform | grep -q '/platform' \
  || fail "SystemPropertiesNativeSDK-platform.pc does not give the platform's headers"
unset PKG_CONFIG_PATH

# --- The Debian packages
build="$source_dir/build/package"
step "Debian packages: the package preset (hardened, with debug symbols), then cpack"
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"
(cd "$build" && cpack -G DEB -B "$work/debs" >/dev/null)
debs=("$work/debs"/*.deb)
[ ${#debs[@]} -eq 2 ] || fail "expected two packages, got: ${debs[*]}"
for deb in "${debs[@]}"; do
  dbgsym="${deb%%_*}-dbgsym_${deb#*_}"
  dbgsym="${dbgsym%.deb}.ddeb"
  dpkg-deb -c "$dbgsym" >"$work/dbgsym.list"
  grep -q '/usr/lib/debug/.build-id/' "$work/dbgsym.list" || fail "no debug symbols for $(basename "$deb")"
done

step "lintian -I -E --pedantic, the packages and their debug packages: no error and no warning"
command -v lintian >/dev/null || fail "lintian is not installed"
lintian -I -E --pedantic "${debs[@]}" "$work/debs"/*.ddeb >"$work/lintian.out" 2>&1 || true
sed 's/^/  /' "$work/lintian.out"
if grep -E '^[EW]: ' "$work/lintian.out" >/dev/null; then fail "lintian reports the errors or warnings above"; fi

unit_dir=usr/lib/systemd/system
step "systemd-analyze security of the packaged service unit: 2.5 or lower"
dpkg-deb -x "$work/debs"/systempropertiesnativesdk-service_*.deb "$work/service-files"
systemd-analyze security --offline=yes --threshold=25 "$work/service-files/$unit_dir/sysprops-service.service" \
  >"$work/security.out" 2>&1 || { cat "$work/security.out" >&2; fail "the service unit is rated above 2.5"; }
grep 'Overall exposure level' "$work/security.out"

step "dpkg into a throwaway root: both packages and their debug packages, maintainer scripts run for that root"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
# The root knows of the host's installed packages that ours depend on, and of nothing else, so
# that dpkg checks the packages' dependencies against this system.
mapfile -t dependencies < <(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Depends; done |
                            tr ',' '\n' | sed -E 's/^ *([^ ]+).*/\1/' | sort -u)
dpkg-query -s "${dependencies[@]}" >"$root/var/lib/dpkg/status"
for package in $(dpkg-query -W -f='${binary:Package} ' "${dependencies[@]}"); do
  : >"$root/var/lib/dpkg/info/$package.list"
done
# The maintainer scripts run here, not chrooted, with DPKG_ROOT naming the root, as
# deb-systemd-helper expects.
dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null -i "${debs[@]}" "$work/debs"/*.ddeb \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg did not install the packages"; }
dpkg --root="$root" -l 'systempropertiesnativesdk*' | grep '^ii'
mapfile -t installed < <(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}\n' 'systempropertiesnativesdk*')
[ ${#installed[@]} -eq 4 ] || fail "expected two packages and two debug packages, got: ${installed[*]}"
dpkg --root="$root" --verify "${installed[@]}" || fail "the files installed differ from the packages' md5sums"
wants="$root/etc/systemd/system/sockets.target.wants/sysprops-service.socket"
[ "$(readlink "$wants")" = "/$unit_dir/sysprops-service.socket" ] || fail "the socket unit is not enabled: $wants"
echo "enabled: ${wants#"$root"} -> $(readlink "$wants")"

# --- The packaged service for every local user, as systemd would start it: its socket in
# /run/zv-rpc (a private /run, in a mount namespace of its own), the service started at the
# first connection as a user of its own, and sysprops run by another user with no setting.
activation() {
  local service_uid=61000 user_uid=61001 state="$work/state" unit="$root/$unit_dir/sysprops-service.service"
  mkdir -p "$state"
  chown "$service_uid:$service_uid" "$state"
  chmod 0700 "$state"
  # ExecStartPre's copy of the sample, and ExecStart itself, with the root's and the state's paths.
  install -o "$service_uid" -g "$service_uid" -m 0644 "$root/usr/share/SystemPropertiesNativeSDK/profiles/sample-device.json" \
    "$state/device.json"
  read -r -a exec_start < <(sed -n 's/^ExecStart=//p' "$unit" | sed -e "s#/usr/#$root/usr/#g" -e "s#/var/lib/sysprops#$state#g")
  local socket_line
  socket_line="$(sed -n 's/^ListenStream=//p' "$root/$unit_dir/sysprops-service.socket")"
  [ "$socket_line" = /run/zv-rpc/ZVSysInfoRpcEndpoint.sock ] || fail "the socket unit listens at $socket_line"
  mount -t tmpfs -o mode=0755 tmpfs /run
  mkdir -m 0755 /run/zv-rpc  # DirectoryMode=0755
  systemd-socket-activate -l "$socket_line" -- \
    setpriv --reuid "$service_uid" --regid "$service_uid" --clear-groups "${exec_start[@]}" 2>"$work/activated.log" &
  local activator=$!
  for _ in $(seq 100); do [ -S "$socket_line" ] && break; sleep 0.05; done
  chmod 0666 "$socket_line"  # SocketMode=0666
  local status=0
  setpriv --reuid "$user_uid" --regid "$user_uid" --clear-groups env -i PATH=/usr/bin:/bin \
    "$root/usr/bin/sysprops" status >"$work/status.out" 2>&1 || status=$?
  kill -TERM "$activator" 2>/dev/null || true
  wait "$activator" || true
  cat "$work/status.out"
  [ "$status" -eq 0 ] || { cat "$work/activated.log" >&2; fail "sysprops status as uid $user_uid failed ($status)"; }
  grep -q "^Service version *10\." "$work/status.out" || fail "sysprops status did not answer from the packaged profile"
  grep -q "^Execing setpriv" "$work/activated.log" || fail "the service was not started by its socket"
  echo "answered uid $user_uid through $socket_line, served by uid $service_uid"
}
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  step "the packaged socket and service, asked by another user with no setting"
  export -f activation fail
  export work root unit_dir
  unshare --mount --propagation private bash -euo pipefail -c activation
else
  step "skipped: asking the packaged service as another user takes root and a mount namespace of its own"
fi

step "dpkg removes the service: its socket masked until purge, and nothing left after it"
dpkg_in_root() { dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null "$@" >"$work/dpkg.log" 2>&1 \
                   || { cat "$work/dpkg.log" >&2; fail "dpkg $* failed"; }; }
dpkg_in_root -r systempropertiesnativesdk-service-dbgsym systempropertiesnativesdk-service
[ "$(readlink "$root/etc/systemd/system/sysprops-service.socket")" = /dev/null ] \
  || fail "the socket unit is not masked after the service's removal"
dpkg_in_root -P systempropertiesnativesdk-service
if [ -n "$(find "$root/etc/systemd" "$root/var/lib/systemd" -name 'sysprops-service*')" ]; then
  fail "the purge left the socket unit's links: $(find "$root/etc/systemd" "$root/var/lib/systemd" -name 'sysprops-service*')"
fi

step "the SDK as a subdirectory of another project"
# Paths of the top-level project would point into the parent's trees.
# Every tracked CMake file, so that a new folder is never left out.
if git ls-files -z 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | xargs -0 grep -n -E 'CMAKE_(SOURCE|BINARY)_DIR'; then
  fail "the lines above use the top-level project's folders; use PROJECT_SOURCE_DIR or PROJECT_BINARY_DIR"
fi
cmake -S tests/package/subproject -B "$work/parent" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDK_SOURCE_DIR="$source_dir" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >/dev/null
# Compiling the application's one source proves the exported names and their include folders;
# the libraries themselves were built above.
object=$(ninja -C "$work/parent" -t targets all | grep -o '^[^:]*parent_application[^:]*\.o')
ninja -C "$work/parent" "$object" >/dev/null
step "package: every check passed"

#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing:
#   install-deps.sh [windows] [package]
# "windows" adds what the Windows stage needs, "package" what the package check needs.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev rapidjson-dev binutils libcli11-dev help2man
          pkg-config libsystemd-dev dpkg python3 mono-utils mono-mcs clang-format-14)

# The Windows stage: mingw-w64's cross compiler (posix threads), Wine to run what it builds, and
# GoogleTest's sources to build for Windows.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest)
# The package check: lintian judges the Debian packages; systemd brings systemd-analyze, which
# rates the service's unit, and systemd-socket-activate, which starts it as its socket unit would.
package_packages=(lintian systemd)
for stage in "$@"; do
  case "$stage" in
    windows) packages+=("${windows_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    *) echo "unknown stage: $stage" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "Run as root or install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

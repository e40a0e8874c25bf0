#!/usr/bin/env bash
# Follows the README's command-line section to the letter: its shell block runs, as it is, in a
# fresh folder laid out like a clone with a release build (build/release/bin, service/profiles).
# Usage: readme_command_line.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir="$1"
bin_dir="$2"

block="$(awk '/^## The command-line client/ { section = 1; next }
              section && /^## / { exit }
              section && /^```sh$/ { inside = 1; next }
              inside && /^```$/ { exit }
              inside { print }' "$source_dir/README.md")"
[ -n "$block" ] || { echo "no shell block in the README's command-line section" >&2; exit 1; }

clone="$(mktemp -d)"
block_pid=""
finish() {
  # Whatever the block left running (its service, if it stopped early) goes with it.
  [ -n "$block_pid" ] && kill -TERM -- "-$block_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    [ -n "$block_pid" ] && kill -0 -- "-$block_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -rf "$clone"
}
trap finish EXIT
mkdir -p "$clone/build/release" "$clone/service" "$clone/tmp"
ln -s "$bin_dir" "$clone/build/release/bin"
ln -s "$source_dir/service/profiles" "$clone/service/profiles"

# A process group of its own, so that finish() can end exactly what the block started.
set -m
(cd "$clone" && TMPDIR="$clone/tmp" timeout 60 bash -euo pipefail -c "$block") >"$clone/output.txt" 2>&1 &
block_pid=$!
set +m
status=0
wait "$block_pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the README's command-line section failed with exit status $status:" >&2
  cat "$clone/output.txt" >&2
  exit 1
fi

# The block's last command stopped the service; it is gone once its group is empty.
for _ in $(seq 50); do
  kill -0 -- "-$block_pid" 2>/dev/null || break
  sleep 0.1
done

# What a reader is told to expect shows in what the commands printed.
for expected in "Windows lockdown mode  1 (Enabled)" "launched flag changed to true" \
  "sent: event 1 (installed) with action 1 (launch) for package 'Contoso.Notes_8wekyb3d8bbwe'" \
  "launched with parameter '--welcome'" '{"command":"get-version","exit":0,' \
  "Usage: sysprops [OPTION...] send-package-catalog-event EVENT ACTION"; do
  if ! grep -qF -- "$expected" "$clone/output.txt"; then
    echo "the README's command-line section did not print: $expected" >&2
    cat "$clone/output.txt" >&2
    exit 1
  fi
done
if [ -n "$(find "$clone/tmp" -name '*.sock')" ]; then
  echo "the service left its socket behind after the section stopped it" >&2
  exit 1
fi
echo "the README's command-line section ran as written"

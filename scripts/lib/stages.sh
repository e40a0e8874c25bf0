# Sourced by the long scripts: says what each step does as it starts, with the seconds since the
# script began, and keeps each stage's outcome and time for a closing summary.
#   step TEXT...            prints "[  12s] TEXT"
#   run_stage NAME CMD...   runs CMD (a function or program, under set -e) as the stage NAME,
#                           and prints and records its outcome; call it as a plain command
#                           (not under if, || or &&, where bash would ignore set -e inside)
#   stage_summary           one line per stage run, then "N passed, M failed"; fails if any did

# A script that another runs counts from the same moment as the one that runs it.
export STAGES_BEGAN_AT="${STAGES_BEGAN_AT:-$EPOCHSECONDS}"
stage_lines=()
stages_passed=0
stages_failed=0

step() { printf '[%4ds] %s\n' "$((EPOCHSECONDS - STAGES_BEGAN_AT))" "$*"; }

run_stage() {
  local name="$1" began=$SECONDS status=0
  shift
  step "=== $name"
  # Not under || or if: set -e must hold inside the stage.
  set +e
  (set -e; "$@")
  status=$?
  set -e
  local took=$((SECONDS - began)) outcome=passed
  if [ "$status" -eq 0 ]; then
    stages_passed=$((stages_passed + 1))
  else
    outcome="failed (exit status $status)"
    stages_failed=$((stages_failed + 1))
  fi
  stage_lines+=("$(printf '%-10s %s in %ds' "$name" "$outcome" "$took")")
  step "=== $name: $outcome in ${took}s"
}

stage_summary() {
  echo
  echo "Stages ($((EPOCHSECONDS - STAGES_BEGAN_AT))s in all):"
  local line
  for line in "${stage_lines[@]}"; do echo "  $line"; done
  echo "$stages_passed passed, $stages_failed failed"
  [ "$stages_failed" -eq 0 ]
}

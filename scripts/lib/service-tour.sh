# Sourced by the demo scripts and the package check: the simulated service run in the
# background and stopped on the way out, and the tour of every operation through the
# command-line client. A script that sources this sets service_pid when it starts the service;
# one that calls tour_every_operation defines start_service, and run_client ARGS... as the
# client runs there, and sets client_name.

service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    service_pid=""
  fi
}

# Prints the command as it would be typed, then what it printed and, when not 0, its exit status.
show() {
  echo
  printf '$ %s' "$client_name"
  printf ' %q' "$@"
  echo
  local status=0
  run_client "$@" || status=$?
  [ "$status" -eq 0 ] || echo "(exit status $status)"
}

tour_every_operation() {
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
}

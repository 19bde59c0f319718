# Helpers of the shell end-to-end tests, sourced by them (bash).
# check NAME COMMAND... counts a pass or reports a failure; report prints the
# count, shows the given files when something failed, and is the exit status.

failures=0 passes=0
check() {  # check NAME COMMAND...
  [[ -n ${SPOOLHUB_TEST_TRACE:-} ]] && echo "$SECONDS s: $1" >&2
  local name=$1; shift
  if "$@"; then passes=$((passes + 1)); else echo "FAILED: $name" >&2; failures=$((failures + 1)); fi
}
wait_until() {  # wait_until SECONDS COMMAND...
  local end=$((SECONDS + $1)); shift
  until "$@" 2>/dev/null; do
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}
free_port() { "${BASH_SOURCE[0]%/*}/free-port"; }
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
printed_on() {  # printed_on FILE QUEUE: FILE is one of QUEUE's jobs at the private CUPS's sink
  local job
  for job in "$SPOOLHUB_SINK_ROOT/$2"/job-*.bin; do cmp -s "$1" "$job" && return 0; done
  return 1
}
# Lines of the log after the timestamp, for one port (the log is UTF-8; Wine's
# console may end its lines with CR).
messages() { tr -d '\r' <"$1" | sed -n "s/^[0-9][0-9]\/[0-9][0-9]\/[0-9]\{4\} [0-9][0-9]:[0-9][0-9]:[0-9][0-9] - \[Porta $2\] //p"; }
report() {  # report FILE...: the files are shown only when something failed
  if [[ $failures -gt 0 ]]; then
    for f in "$@"; do echo "--- $f"; tr -d '\r' <"$f"; done >&2
  fi
  echo "$passes passed, $failures failed"
  [[ $failures -eq 0 ]]
}

# shellcheck shell=bash
# run_bounded MB SECONDS COMMAND...: like run (e2e_lib.sh), but the command
# is stopped once its resident memory passes MB megabytes or it has run for
# SECONDS; stopped then says which. Works for sanitizer builds too, which
# cannot run under a limit of address space.
run_bounded() {
  local cap_kb=$(($1 * 1024)) ticks=$(($2 * 20)) pid status rss
  shift 2
  stopped=""
  "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  while status=$(cat "/proc/$pid/status" 2>/dev/null) && ! grep -q '^State:.*Z' <<<"$status"; do
    rss=$(awk '/^VmRSS:/ { print $2 }' <<<"$status")
    if [ "${rss:-0}" -gt "$cap_kb" ]; then
      stopped="past ${cap_kb} kB of memory"
    elif [ "$ticks" -le 0 ]; then
      stopped="still running after the time allowed"
    fi
    if [ -n "$stopped" ]; then
      kill -9 "$pid" 2>/dev/null || true
      break
    fi
    ticks=$((ticks - 1))
    sleep 0.05
  done
  rc=0
  wait "$pid" 2>/dev/null || rc=$?
}
expect_not_stopped() { [ -z "$stopped" ] || fail "stopped: $stopped"; }

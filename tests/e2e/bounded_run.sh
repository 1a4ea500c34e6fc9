# shellcheck shell=bash
# run_bounded MB SECONDS COMMAND...: like run (e2e_lib.sh), but the command
# is stopped once its resident memory passes MB megabytes or it has run for
# SECONDS; stopped then says which. Works for sanitizer builds too, which
# cannot run under a limit of address space. The watch reads the process's
# status with the shell's own builtins and waits on a pipe that never
# speaks: a tool started twenty times a second would cost a third as much
# processor time as the run it watches.
run_bounded() {
  local cap_kb=$(($1 * 1024)) ticks=$(($2 * 20)) pid key value state rss tick_fd
  shift 2
  stopped=""
  rm -f "$work/tick"
  mkfifo "$work/tick"
  exec {tick_fd}<>"$work/tick"
  "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  while [ -r "/proc/$pid/status" ]; do
    state="" rss=0
    while read -r key value _; do
      case $key in
        State:) state=$value ;;
        VmRSS:) rss=$value ;;
      esac
    done <"/proc/$pid/status" 2>/dev/null || true
    [ -n "$state" ] && [ "$state" != Z ] || break
    if [ "$rss" -gt "$cap_kb" ]; then
      stopped="past ${cap_kb} kB of memory"
    elif [ "$ticks" -le 0 ]; then
      stopped="still running after the time allowed"
    fi
    if [ -n "$stopped" ]; then
      kill -9 "$pid" 2>/dev/null || true
      break
    fi
    ticks=$((ticks - 1))
    read -r -t 0.05 -u "$tick_fd" _ || true
  done
  exec {tick_fd}>&-
  rm -f "$work/tick"
  rc=0
  wait "$pid" 2>/dev/null || rc=$?
}
expect_not_stopped() { [ -z "$stopped" ] || fail "stopped: $stopped"; }

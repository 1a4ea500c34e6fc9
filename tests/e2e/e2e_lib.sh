# Helpers of the end-to-end scripts: run a command keeping its exit code,
# stdout and stderr in $work, and check them. The script sets case_name
# and work before sourcing this, and runs under "set -euo pipefail": a
# command that fails outside a check (a helper that is not there, a file
# that cannot be made) ends the script, said with its line, rather than
# letting the checks after it pass for nothing.
set -o errtrace
trap 'echo "FAIL (${case_name:-?}): line $LINENO: \"$BASH_COMMAND\" exited $?" >&2' ERR
# A sanitizer build's leak check at exit can crash in its own thread
# stopper, now and then, on a run that did nothing wrong; such a run is made
# once more. A leak report, or any other failure, is kept as it is.
sanitizer_tracer_crashed() {
  [ "$rc" -ne 0 ] && grep -q 'Tracer caught signal' "$work/err" &&
    grep -q 'LeakSanitizer has encountered a fatal error' "$work/err"
}
run() {
  rc=0
  "$@" >"$work/out" 2>"$work/err" || rc=$?
  if sanitizer_tracer_crashed; then
    echo "note ($case_name): the leak checker's thread stopper crashed; running once more" >&2
    rc=0
    "$@" >"$work/out" 2>"$work/err" || rc=$?
  fi
}
fail() {
  echo "FAIL ($case_name): $*"
  echo "--- stdout"; cat "$work/out" 2>/dev/null || true
  echo "--- stderr"; cat "$work/err" 2>/dev/null || true
  exit 1
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"; }
expect_out() { grep -q -- "$1" "$work/out" || fail "stdout lacks '$1'"; }
expect_err() { grep -q -- "$1" "$work/err" || fail "stderr lacks '$1'"; }
# expect_err_lines TEXT N: exactly N lines of stderr hold TEXT.
expect_err_lines() {
  local n
  n=$(grep -c -- "$1" "$work/err" || true)
  [ "$n" -eq "$2" ] || fail "stderr has $n lines with '$1', expected $2"
}
# For the program's runs whose checks do not depend on the frames' size
# (the pixel probes read places relative to the frame): the smallest
# window size, since the software renderer's cost goes by the pixel.
small_frame=(--frame-size 640x360)
# enter_test_data_folder MAKE_TEST_DATA: $work becomes the current folder,
# with the test data folder that MAKE_TEST_DATA writes in $work/data, the
# settings file pointing at it and the user's data folder in $work/home.
enter_test_data_folder() {
  cd "$work"
  export XDG_DATA_HOME="$work/home"
  "$1" "$work/data" >/dev/null || fail "make_test_data failed"
  printf '[database]\npath=%s/data\n' "$work" >ApplicationConfig.ini
}

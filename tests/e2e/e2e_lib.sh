# Helpers of the end-to-end scripts: run a command keeping its exit code,
# stdout and stderr in $work, and check them. The script sets case_name
# and work before sourcing this.
run() {
  "$@" >"$work/out" 2>"$work/err"
  rc=$?
}
fail() {
  echo "FAIL ($case_name): $*"
  echo "--- stdout"; cat "$work/out"
  echo "--- stderr"; cat "$work/err"
  exit 1
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"; }
expect_out() { grep -q -- "$1" "$work/out" || fail "stdout lacks '$1'"; }
expect_err() { grep -q -- "$1" "$work/err" || fail "stderr lacks '$1'"; }
# expect_err_lines TEXT N: exactly N lines of stderr hold TEXT.
expect_err_lines() {
  local n
  n=$(grep -c -- "$1" "$work/err")
  [ "$n" -eq "$2" ] || fail "stderr has $n lines with '$1', expected $2"
}

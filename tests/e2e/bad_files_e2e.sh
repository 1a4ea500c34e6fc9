#!/usr/bin/env bash
# End-to-end runs of the program over bad files in the test data folder
# (make_test_data) and the user's data folder: pipes where files belong, a
# settings file far too large, what cut-short saves left behind, and the
# stop signals during a boot that would otherwise take long.
# usage: bad_files_e2e.sh CASE PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$2
make_test_data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/e2e_lib.sh" || exit 1
. "$here/bounded_run.sh" || exit 1
enter_test_data_folder "$make_test_data"
savedata="$XDG_DATA_HOME/quorvale/savedata"
sys="$savedata/zov_sys01.dat"
mkdir -p "$savedata"
# A run that waits on a pipe would wait for ever: each is stopped after two
# minutes (a sanitizer build on a busy machine boots in a few seconds).
memory_mb=3000
seconds=120

# expect_stops_within SECONDS: the program started as $pid ends by then;
# its exit code goes to rc.
expect_stops_within() {
  local ticks=$(($1 * 20))
  while kill -0 "$pid" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; do
    if [ "$ticks" -le 0 ]; then
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      fail "still running $1 s after the signal"
    fi
    ticks=$((ticks - 1))
    sleep 0.05
  done
  rc=0
  wait "$pid" || rc=$?
}

case "$case_name" in
  fifo-boot-file | folder-boot-file | fifo-fnames | fifo-system-file)
    # A pipe or a folder in a file's place is refused at once: the run ends
    # with 1 and names it, and waits for no writer.
    case "$case_name" in
      fifo-boot-file)
        rm data/bootstrap/main.cat
        mkfifo data/bootstrap/main.cat
        names='the game data cannot be loaded: .*bootstrap/main.cat.*: the file is not a regular file$' ;;
      folder-boot-file)
        rm data/bootstrap/main.cat
        mkdir data/bootstrap/main.cat
        names='the game data cannot be loaded: .*bootstrap/main.cat.*: the file is not a regular file$' ;;
      fifo-fnames)
        mkfifo data/Fnames/zz_pipe.fnm
        names='the game data cannot be loaded: .*Fnames/zz_pipe.fnm is broken: it is not a regular file$' ;;
      fifo-system-file)
        mkfifo "$sys"
        names="the system file $sys is not a regular file" ;;
    esac
    run_bounded $memory_mb $seconds "$bin" --headless "${small_frame[@]}" --frames 600
    expect_not_stopped
    expect_rc 1
    expect_err "$names"
    if [ "$case_name" = fifo-system-file ]; then
      [ -p "$sys" ] || fail "the pipe was moved or replaced"
    fi
    ;;
  stop-sigterm | stop-sigint)
    # A boot made long: a thousand more file-name files, each read in its
    # own frames. The signal comes once the boot has started; the run ends
    # in order soon after, before the boot does, and says why.
    tee data/Fnames/zz_copy{0001..1000}.fnm <data/Fnames/test_data.fnm >/dev/null
    signal=${case_name#stop-}
    signal=${signal^^}
    "$bin" --headless "${small_frame[@]}" --trace-modes >"$work/out" 2>"$work/err" &
    pid=$!
    ticks=$((seconds * 20))
    until grep -q "frame [0-9]* mode 1$" "$work/err"; do
      [ "$ticks" -gt 0 ] && kill -0 "$pid" 2>/dev/null || { kill -9 "$pid" 2>/dev/null; fail "the boot did not start"; }
      ticks=$((ticks - 1))
      sleep 0.05
    done
    kill -s "$signal" "$pid"
    # A second in an ordinary build; the bound leaves room for a sanitizer
    # build's shut-down and leak check on a busy machine.
    expect_stops_within 10
    case "$signal" in
      SIGTERM) expect_rc 143 ;;
      SIGINT) expect_rc 130 ;;
    esac
    expect_err "quorvale: stopped by $signal$"
    grep -q "mode 8$" "$work/err" && fail "the boot ended before the signal came"
    ;;
  big-settings)
    # A settings file of a mebibyte is refused before anything is read.
    { cat ApplicationConfig.ini; head -c $((1024 * 1024 - $(stat -c %s ApplicationConfig.ini))) /dev/zero |
      tr '\0' ';'; } > big.ini
    mv big.ini ApplicationConfig.ini
    [ "$(stat -c %s ApplicationConfig.ini)" -eq 1048576 ] || fail "the settings file is not 1 MiB"
    run_bounded $memory_mb $seconds "$bin" --headless "${small_frame[@]}" --frames 600
    expect_not_stopped
    expect_rc 1
    expect_err "cannot read the settings file .*ApplicationConfig.ini: it holds 1048576 bytes, more than the 64 KiB"
    ;;
  stale-temporary-save)
    # What a cut-short save left is removed at start-up; a name of another
    # pattern beside it, and a write's file too new to be stale, stay.
    head -c 65536 /dev/zero > "$sys.tmp.Ab3xY9"
    head -c 65536 /dev/zero > "$sys.tmp.Zz9yX8"
    touch -d '10 minutes ago' "$sys.tmp.Ab3xY9"
    printf 'mine\n' > "$savedata/notes.tmp.Ab3xY9"
    printf 'mine\n' > "$sys.tmp.keep"
    touch -d '10 minutes ago' "$savedata/notes.tmp.Ab3xY9" "$sys.tmp.keep"
    run_bounded $memory_mb $seconds "$bin" --headless "${small_frame[@]}" --frames 400
    expect_not_stopped
    expect_rc 0
    [ -e "$sys.tmp.Ab3xY9" ] && fail "the stale temporary save file is still there"
    for kept in "$sys.tmp.Zz9yX8" "$savedata/notes.tmp.Ab3xY9" "$sys.tmp.keep"; do
      [ -e "$kept" ] || fail "$kept was removed"
    done
    [ "$(stat -c %s "$sys")" -eq 65536 ] || fail "no whole system file after the boot"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"

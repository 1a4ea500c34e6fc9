#!/usr/bin/env bash
# The fixed step (--fixed-step) and input records (--record-input,
# --replay-input) over the test data's stage played as whole_stage_e2e.sh
# plays it (whole_stage_keys.sh):
#   same-under-load  the play run twice, once pinned to one processor that
#                    a busy loop of this test shares with it, once on all
#                    processors with nothing else running: the stage
#                    trace and every dumped frame are the same to the byte
#   replay           the play recorded, then its record replayed twice in
#                    place of the keys: each replay gives the recording's
#                    stage trace and frames
#   bad-record       damaged records are refused before the first frame
#                    with their reason and exit code 1; a record cut short
#                    plays what it has, then says once that it ended
# usage: fixed_step_e2e.sh CASE PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA
set -u
case_name=fixed-step.$1
bin=$2
make_test_data=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
burners=()
stop_burners() {
  for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  burners=()
}
trap 'stop_burners; rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh"
. "$here/whole_stage_keys.sh"

"$make_test_data" "$work/data" >/dev/null || fail "make_test_data failed"
printf '[database]\npath=%s/data\n' "$work" > ApplicationConfig.ini

# play NAME [ARGS...]: the whole-stage play on the fixed step with the
# stage trace, its frames dumped into $work/NAME/, its stderr kept as
# $work/NAME.err; a fresh data home for each run, so that no run sees
# another's saves.
play() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  rm -rf "$work/home"
  whole_stage_dumps "$work/$name"
  run "$@" --headless --fixed-step --trace-stage --stage 0 --frames "$whole_stage_frames" "${dumps[@]}"
  cp "$work/err" "$work/$name.err"
  expect_rc 0
  expect_err "quorvale: stage outcome 1"
}

# The stage's own lines of a run's stderr: its trace with the frames.
trace() { grep -E '^quorvale: frame [0-9]+ ' "$work/$1.err"; }

# same NAME_A NAME_B: the two runs traced the same and dumped the same
# frames, byte for byte; at least 15 of them.
same() {
  trace "$1" >"$work/$1.trace"
  trace "$2" >"$work/$2.trace"
  [ -s "$work/$1.trace" ] || fail "run $1 traced nothing"
  diff "$work/$1.trace" "$work/$2.trace" >"$work/trace.diff" ||
    fail "runs $1 and $2 traced differently: $(head -20 "$work/trace.diff")"
  local n=0 f
  for f in "$work/$1"/*.png; do
    [ -f "$work/$2/$(basename "$f")" ] || fail "run $2 did not dump $(basename "$f")"
    cmp -s "$f" "$work/$2/$(basename "$f")" || fail "runs $1 and $2 differ in $(basename "$f")"
    n=$((n + 1))
  done
  [ "$n" -ge 15 ] || fail "only $n frames were dumped to compare"
  echo "runs $1 and $2: $(wc -l <"$work/$1.trace") trace lines and $n frames the same"
}

case "$1" in
  same-under-load)
    # A busy loop on processor 0, bounded in time, with the first run
    # pinned beside it: every thread of the run shares half of one
    # processor.
    taskset -c 0 timeout 900 sh -c 'while :; do :; done' &
    burners+=($!)
    whole_stage_keys
    play loaded taskset -c 0 "$bin" "${keys[@]}"
    stop_burners
    play idle "$bin" "${keys[@]}"
    same loaded idle
    ;;
  replay)
    whole_stage_keys
    play recorded "$bin" "${keys[@]}" --record-input "$work/play.qvi"
    [ -s "$work/play.qvi" ] || fail "no input record was written"
    play first "$bin" --replay-input "$work/play.qvi"
    play second "$bin" --replay-input "$work/play.qvi"
    same first second
    same recorded first
    ;;
  bad-record)
    # header: "QVINPUT" 0x1A, version, flags; a change: frame, key count,
    # keys, pad flags, buttons, triggers, sticks; the end: 0xFFFFFFFF and
    # the frame count.
    python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
head = b"QVINPUT\x1a" + struct.pack("<HH", 1, 0)
def change(frame, keys=()):
    return struct.pack("<IB", frame, len(keys)) + bytes(keys) + struct.pack("<BHBB4h", 0, 0, 0, 0, 0, 0, 0, 0)
end = struct.pack("<II", 0xFFFFFFFF, 100)
files = {
    "version.qvi": b"QVINPUT\x1a" + struct.pack("<HH", 9, 0) + end,
    "order.qvi": head + change(20) + change(10) + end,
    "truncated.qvi": head + change(0) + change(10)[:6],
    "other.qvi": b"not a record at all",
    # Whole changes with no end: a recording that was cut off.
    # The decide key (K) held in frames 3 and 4.
    "cut.qvi": head + change(0) + change(3, (0x25,)) + change(5),
}
for name, data in files.items():
    open("%s/%s" % (work, name), "wb").write(data)
PY
    for bad in "version.qvi:input record version 9, this program reads version 1" "order.qvi:frames out of order at byte 30: frame 10 after frame 20" \
      "truncated.qvi:a change cut short at byte 30" "other.qvi:not an input record" \
      "missing.qvi:cannot open it: No such file"; do
      file=${bad%%:*}
      run "$bin" --headless --fixed-step --frames 30 --replay-input "$work/$file"
      expect_rc 1
      expect_err "cannot replay the input record $work/$file: ${bad#*:}"
      # Refused before the engine started: no frame ran.
      grep -q "ran .* frames" "$work/err" && fail "$file: frames ran before the refusal"
    done
    run "$bin" --headless --fixed-step --frames 30 --trace-input --replay-input "$work/cut.qvi"
    expect_rc 0
    expect_err_lines "the input record $work/cut.qvi ends at frame 6 (the file is cut short); no key or button is held from there on" 1
    expect_err "ran 30 frames"
    # The record's key reached the game before its end.
    expect_err "quorvale: frame [34] pressed 0x[1-9a-f]"
    ;;
  *)
    echo "unknown case $1"
    exit 2
    ;;
esac
echo "ok ($case_name)"
